# Installs the built project into a scratch DESTDIR under /usr, as the Debian
# package does, and checks that exactly the programs, desktop entry, metainfo,
# icon, manual pages and Debian documents land there, that they name one
# another correctly and that the changelog is for this version.
#   cmake -DBUILD_DIR=... -DAPP_ID=... -DPROJECT_VERSION=... -DDEBIAN_CHANGELOG=...
#         -DWITH_CONVERTER=0|1 -P CheckInstall.cmake
set(root ${BUILD_DIR}/packaging/install-check)
file(REMOVE_RECURSE ${root})
set(ENV{DESTDIR} ${root})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (is the program built?):\n${output}")
endif()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

set(desktop usr/share/applications/${APP_ID}.desktop)
set(metainfo usr/share/metainfo/${APP_ID}.metainfo.xml)
set(icon usr/share/icons/hicolor/scalable/apps/sorvane.svg)
set(manuals usr/share/man/man1)
set(docs usr/share/doc/sorvane)
set(expected usr/bin/sorvane ${desktop} ${metainfo} ${icon}
             ${manuals}/sorvane.1.gz usr/share/man/ja/man1/sorvane.1.gz
             ${docs}/copyright ${docs}/changelog.gz)
if(WITH_CONVERTER)
  list(APPEND expected usr/bin/sorvane-convert ${manuals}/sorvane-convert.1.gz
                       usr/share/man/ja/man1/sorvane-convert.1.gz
                       usr/share/bash-completion/completions/sorvane-convert)
endif()
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  fail("installed files differ\n    expected: ${expected}\n    installed: ${installed}")
endif()

foreach(program sorvane sorvane-convert)
  if(EXISTS ${root}/usr/bin/${program} AND NOT IS_DIRECTORY ${root}/usr/bin/${program})
    execute_process(COMMAND test -x ${root}/usr/bin/${program} RESULT_VARIABLE not_exec)
    if(not_exec)
      fail("usr/bin/${program} is not executable")
    endif()
  endif()
endforeach()

# Debian wants gzip -9n: no stored name (flag 0x08) and no time stamp, so that
# the same sources give the same package.
foreach(file IN LISTS installed)
  if(file MATCHES "\\.gz$")
    file(READ ${root}/${file} head LIMIT 8 HEX)
    if(NOT head MATCHES "^1f8b08")
      fail("${file} is not gzip data")
    elseif(NOT head MATCHES "^1f8b08[0-9a-f][0-7]00000000$")
      fail("${file} keeps a name or a time stamp (not made by gzip -n)")
    endif()
  endif()
endforeach()

# The package's version is the project's, and the changelog's first entry
# must be for it, or lintian and dpkg disagree with the package.
file(STRINGS ${DEBIAN_CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^sorvane \\(([^)]*)\\) ")
  fail("changelog's first line is not an entry of sorvane: ${first_line}")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  fail("changelog's newest entry ${CMAKE_MATCH_1} is not the project version ${PROJECT_VERSION}")
endif()

if(EXISTS ${root}/${desktop})
  file(STRINGS ${root}/${desktop} lines)
  foreach(key Exec Icon)
    set(${key} "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^${key}=(.*)$")
        set(${key} "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  string(REGEX REPLACE " .*" "" exec_program "${Exec}")
  if(NOT EXISTS ${root}/usr/bin/${exec_program})
    fail("Exec=${Exec} names no installed program in usr/bin")
  endif()
  if(NOT EXISTS ${root}/usr/share/icons/hicolor/scalable/apps/${Icon}.svg)
    fail("Icon=${Icon} names no installed icon")
  endif()
endif()

if(EXISTS ${root}/${metainfo})
  file(READ ${root}/${metainfo} xml)
  if(NOT xml MATCHES "<id>${APP_ID}</id>")
    fail("metainfo <id> is not ${APP_ID}, its file name")
  endif()
  if(NOT xml MATCHES "<launchable type=\"desktop-id\">([^<]*)</launchable>")
    fail("metainfo has no desktop-id launchable")
  elseif(NOT EXISTS ${root}/usr/share/applications/${CMAKE_MATCH_1})
    fail("launchable ${CMAKE_MATCH_1} names no installed desktop entry")
  endif()
  if(NOT xml MATCHES "<binary>sorvane</binary>")
    fail("metainfo does not provide the binary sorvane")
  endif()
  if(NOT xml MATCHES "<release version=\"([^\"]*)\"")
    fail("metainfo has no release")
  elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    fail("newest release ${CMAKE_MATCH_1} is not the project version ${PROJECT_VERSION}")
  endif()
endif()

file(REMOVE_RECURSE ${root})
if(failures)
  message(FATAL_ERROR "install check failed:\n${failures}")
endif()
message("installed: ${installed}")
