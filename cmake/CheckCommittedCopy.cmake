# Fails when a committed copy of a generated file is not byte for byte what the build generated.
#   cmake -DCOMMITTED=<file> -DGENERATED=<file> -DREFRESH=<command> -P CheckCommittedCopy.cmake
if(NOT EXISTS "${GENERATED}")
  message(FATAL_ERROR "${GENERATED} has not been generated yet: build the tree first")
endif()
file(READ "${GENERATED}" generated)
set(committed "")
if(EXISTS "${COMMITTED}")
  file(READ "${COMMITTED}" committed)
endif()
if(NOT committed STREQUAL generated)
  message(FATAL_ERROR "${COMMITTED} is out of step with ${GENERATED} (the command registry): "
                      "run ${REFRESH} and commit what it changes")
endif()
