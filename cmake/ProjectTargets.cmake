# Shared compile settings and the conventions by which targets are made from folders.

add_library(project_options INTERFACE)
target_compile_options(project_options INTERFACE -Wall -Wextra -Wpedantic)
# In a unity build each source is an included file, and GCC takes a type of an included file that
# holds a member of an anonymous-namespace type (a coroutine's frame, say) for a header's type
# that could be used elsewhere: the warning says nothing true there.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(project_options INTERFACE -Wno-subobject-linkage)
endif()
# A unity unit's compiler takes up to 2 GB: no more compile jobs run at once than the memory holds
# with room beside them (a machine with many cores and little memory would otherwise swap or kill).
if(CMAKE_UNITY_BUILD)
  cmake_host_system_information(RESULT memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR unity_jobs "${memory_mib} / 2560")
  if(unity_jobs LESS 1)
    set(unity_jobs 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS unity_compile=${unity_jobs})
  set(CMAKE_JOB_POOL_COMPILE unity_compile)
endif()
if(SOLVENAR_SANITIZE)
  target_compile_options(project_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(project_options INTERFACE -fsanitize=address,undefined)
endif()
# LLVM's linker links the large test programs with a third of the default linker's processor time
# (the sanitizer build's dozens of programs were a third of a two-core build); without it the
# default linker serves.
find_program(SOLVENAR_LLD ld.lld)
if(SOLVENAR_LLD)
  target_link_options(project_options INTERFACE -fuse-ld=lld)
endif()

# The project's own libraries (the engine, the shared commands, the product's library) are static,
# so that each program is one file. In the test tree they are shared: some forty test programs
# link the engine, and a change to one of its sources then relinks that library alone. A program
# is relinked against a shared library only when the symbols the library defines change (a list
# rewritten only then, see library_symbols.sh); the library's own link refuses undefined symbols,
# which a program that was not relinked would otherwise meet only when it runs.
if(SOLVENAR_SHARED_LIBRARIES)
  set(SOLVENAR_LIBRARY_KIND SHARED)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
else()
  set(SOLVENAR_LIBRARY_KIND STATIC)
endif()

# Gives a shared project library its list of symbols, which the programs and libraries that link
# it are relinked by (see project_link_by_symbols).
function(project_library_symbols target)
  if(NOT SOLVENAR_SHARED_LIBRARIES)
    return()
  endif()
  set(symbols "${CMAKE_CURRENT_BINARY_DIR}/${target}.symbols")
  add_custom_command(
    OUTPUT "${symbols}"
    COMMAND "${PROJECT_SOURCE_DIR}/cmake/library_symbols.sh" "${CMAKE_NM}" "$<TARGET_FILE:${target}>" "${symbols}"
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/library_symbols.sh"
    COMMENT "Listing the symbols of ${target}"
    VERBATIM)
  add_custom_target(${target}_symbols DEPENDS "${symbols}")
  set_property(TARGET ${target} PROPERTY SOLVENAR_SYMBOLS "${symbols}")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()

# The targets defined in `dir` and below it.
function(project_targets_below dir out_var)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    project_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# Every program and shared library is relinked when the symbols of a shared project library it
# links, directly or through static libraries, change. Run once every target is defined.
function(project_link_by_symbols)
  project_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(queue ${target} LINK_LIBRARIES)
    set(seen "")
    while(queue)
      list(POP_FRONT queue item)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
      if(NOT TARGET "${item}" OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${item}")
      get_target_property(imported ${item} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(symbols ${item} SOLVENAR_SYMBOLS)
      if(symbols)
        # A dependency of the link step alone: a target-level dependency would also hold back the
        # compilation of every object that links the library until the library is linked.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${symbols}")
      endif()
      get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND queue ${interface})
      endif()
    endwhile()
  endforeach()
endfunction()
if(SOLVENAR_SHARED_LIBRARIES)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL project_link_by_symbols)
endif()

# Collects the sources of a folder tree: every .cpp that is not a test.
function(project_sources out_var root)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${root}/*.cpp")
  list(FILTER all EXCLUDE REGEX "(_test|_tests)\\.cpp$")
  list(FILTER all EXCLUDE REGEX "/tests/")
  list(FILTER all EXCLUDE REGEX "/testdata/")
  set(${out_var} ${all} PARENT_SCOPE)
endfunction()

# The test executables whose every case starts the headless host as a process, and the support
# tests, where three cases that read texts of megabytes through the unoptimised reader take
# nearly all the time: each case is an entry of its own. (Where cases share a costly start in one
# process, as the stand-in partner site's do, one entry stays cheaper.)
set(SOLVENAR_TESTS_BY_CASE integration_process_crash_safety_tests app_shell_host_tests core_support_tests)

# One test executable per folder that holds *_test.cpp files (directly, or in a tests/ subfolder),
# named after the folder's path below `root`, linked against `libs`.
function(project_tests root prefix)
  cmake_parse_arguments(PT "" "" "LIBS" ${ARGN})
  if(NOT SOLVENAR_TESTS)
    return()
  endif()
  file(GLOB_RECURSE test_files CONFIGURE_DEPENDS "${root}/*_test.cpp")
  list(FILTER test_files EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/tests/support/")
  set(dirs "")
  foreach(f IN LISTS test_files)
    get_filename_component(d "${f}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(GLOB sources CONFIGURE_DEPENDS "${d}/*_test.cpp" "${d}/*_fixture.cpp")
    file(RELATIVE_PATH rel "${root}" "${d}")
    string(REGEX REPLACE "/tests$" "" rel "${rel}")
    string(REPLACE "/" "_" name "${rel}")
    if(name STREQUAL "" OR name STREQUAL "tests")
      set(name "main")
    endif()
    set(target "${prefix}_${name}_tests")
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${PT_LIBS} test_support GTest::gmock_main project_options)
    target_compile_definitions(${target} PRIVATE SOLVENAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # One CTest entry per executable: the cases share one process, so start-up work (the type
    # registry, sanitizer set-up) is paid once per folder instead of once per case. Executables
    # whose cases each take long (whole programs started and stopped) get an entry per case
    # instead, so that CTest runs their cases side by side.
    if(target IN_LIST SOLVENAR_TESTS_BY_CASE)
      # The crash-safety cases are the longest of the run: they start first, beside the rest, and
      # their limit allows for a machine busy with three times its cores of other work (one took
      # 740 s so).
      set(cost 0)
      set(limit 900)
      if(target STREQUAL "integration_process_crash_safety_tests")
        set(cost 2000)
        set(limit 1800)
      endif()
      gtest_discover_tests(${target} TEST_PREFIX "${target}/" EXTRA_ARGS --gtest_brief=1
                           DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT ${limit} COST ${cost})
    else()
      # An executable's cases run one after another in one process, all inside CTest's session:
      # where the kernel shares processor time out by session, a machine busy with other work of
      # three times its cores, in sessions of their own, slowed such executables 25-36 times
      # (core_boot_tests: 25 s alone, over 600 s so).
      add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${target} PROPERTIES TIMEOUT 1800)
    endif()
  endforeach()
endfunction()

# A library made of every non-test source below `root`; an interface library while the folder
# holds no sources yet, so dependants link the same way either way.
function(project_library name root)
  cmake_parse_arguments(PL "" "" "DEPS" ${ARGN})
  project_sources(sources "${root}")
  if(sources)
    add_library(${name} ${SOLVENAR_LIBRARY_KIND} ${sources})
    target_include_directories(${name} PUBLIC "${root}")
    target_link_libraries(${name} PUBLIC ${PL_DEPS} PRIVATE project_options)
    project_library_symbols(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}")
    target_link_libraries(${name} INTERFACE ${PL_DEPS})
  endif()
endfunction()
