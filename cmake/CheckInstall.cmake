# cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DVERSION=... -DICON_SIZES=16,24,... -P CheckInstall.cmake
#
# Installs the build tree into a fresh PREFIX and checks what a desktop finds there: both programs,
# the desktop entry named by the identifier (its Exec a program under the prefix, its Icon the
# identifier), the icon in every hicolor size and the AppStream metadata of this version, with the
# entry and the metadata passing Debian's validators. PREFIX is removed afterwards.
function(fail message)
  file(REMOVE_RECURSE "${PREFIX}")
  message(FATAL_ERROR "${message}")
endfunction()

foreach(tool desktop-file-validate appstreamcli)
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
set(expected "${PREFIX}/bin/solvenar-app" "${PREFIX}/bin/solvenar-app-host" "${desktop}" "${metainfo}")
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
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and valid: ${APP_ID} ${VERSION}")
