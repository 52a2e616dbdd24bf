# cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DVERSION=... -DICON_SIZES=16,24,... -P CheckInstall.cmake
#
# Installs the build tree into a fresh PREFIX and checks what a desktop finds there: both programs,
# the desktop entry named by the identifier (its Exec a program under the prefix, its Icon the
# identifier), the icon in every hicolor size and the AppStream metadata of this version, with the
# entry and the metadata passing Debian's validators; the manual pages of this version, which man
# reads without a warning; the copyright and the changelog, whose latest entry is this version.
# Then it makes the tree's .deb with cpack and has lintian find neither an error nor a warning in
# it. PREFIX is removed afterwards.
function(fail message)
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "${message}")
endfunction()

foreach(tool desktop-file-validate appstreamcli man gzip lintian)
  find_program(tool_path_${tool} ${tool})
  if(NOT tool_path_${tool})
    message(FATAL_ERROR "${tool} is not installed (scripts/setup installs it)")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  fail("cmake --install failed:\n${out}")
endif()

set(desktop "${PREFIX}/share/applications/${APP_ID}.desktop")
set(metainfo "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml")
string(REPLACE "," ";" sizes "${ICON_SIZES}")
set(manuals "${PREFIX}/share/man/man1/solvenar-app.1.gz" "${PREFIX}/share/man/man1/solvenar-app-host.1.gz")
set(changelog "${PREFIX}/share/doc/solvenar-app/changelog.gz")
set(expected "${PREFIX}/bin/solvenar-app" "${PREFIX}/bin/solvenar-app-host" "${desktop}" "${metainfo}" ${manuals}
             "${PREFIX}/share/doc/solvenar-app/copyright" "${changelog}")
foreach(size IN LISTS sizes)
  list(APPEND expected "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS "${file}")
    fail("not installed: ${file}")
  endif()
endforeach()
foreach(program solvenar-app solvenar-app-host)
  execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    fail("${PREFIX}/bin/${program} is not executable")
  endif()
endforeach()

file(STRINGS "${desktop}" exec_line REGEX "^Exec=")
file(STRINGS "${desktop}" icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec_program "${exec_line}")
if(NOT EXISTS "${PREFIX}/bin/${exec_program}" OR NOT icon_line STREQUAL "Icon=${APP_ID}")
  fail("the desktop entry starts '${exec_line}' with '${icon_line}'")
endif()
file(READ "${metainfo}" metadata)
if(NOT metadata MATCHES "<release version=\"${VERSION}\"" OR NOT metadata MATCHES "<id>${APP_ID}</id>")
  fail("the AppStream metadata does not describe ${APP_ID} ${VERSION}")
endif()

foreach(check "${tool_path_desktop-file-validate};${desktop}" "${tool_path_appstreamcli};validate;--no-net;${metainfo}")
  execute_process(COMMAND ${check} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    fail("${check} failed:\n${out}")
  endif()
endforeach()
foreach(manual IN LISTS manuals)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80
                          "${tool_path_man}" --warnings -E UTF-8 -l "${manual}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT page MATCHES "Solvenar App ${VERSION}")
    fail("man -l ${manual} (exit ${status}) warned or does not describe ${VERSION}:\n${warnings}")
  endif()
endforeach()
execute_process(COMMAND "${tool_path_gzip}" -dc "${changelog}" OUTPUT_VARIABLE changes RESULT_VARIABLE status)
string(REGEX MATCH "^[^\n]*" latest "${changes}")
if(NOT status EQUAL 0 OR NOT latest MATCHES "^solvenar-app \\(${VERSION}\\) ")
  fail("the changelog's latest entry is not ${VERSION}: '${latest}'")
endif()
file(REMOVE_RECURSE "${PREFIX}")

# The package as cpack makes it from this tree, with lintian's verdict.
set(packages "${PREFIX}-deb")
file(REMOVE_RECURSE "${packages}")
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${packages}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB deb "${packages}/*.deb")
if(NOT status EQUAL 0 OR NOT deb)
  file(REMOVE_RECURSE "${packages}")
  fail("cpack failed:\n${out}")
endif()
execute_process(COMMAND "${tool_path_lintian}" --fail-on error,warning ${deb}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${packages}")
if(NOT status EQUAL 0)
  fail("lintian found errors or warnings in the package:\n${out}")
endif()
message(STATUS "installed, packaged and valid: ${APP_ID} ${VERSION}")
