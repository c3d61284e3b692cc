# Fails when a folder's include path reaches a header it must not include:
# the command line a window's, a layer of lib/ a window's or the command
# line's. Each argument is a target's include directories, as CMake gives
# them: NAME=dir;dir...
foreach(index RANGE 0 ${CMAKE_ARGC})
  set(argument "${CMAKE_ARGV${index}}")
  if(NOT argument MATCHES "^WALL:([^=]+)=([^=]*)=(.*)$")
    continue()
  endif()
  set(target "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" forbidden "${CMAKE_MATCH_2}")
  string(REPLACE "," ";" directories "${CMAKE_MATCH_3}")
  foreach(directory IN LISTS directories)
    foreach(header IN LISTS forbidden)
      if(EXISTS "${directory}/${header}")
        message(SEND_ERROR "${target} can include ${header} through ${directory}")
      endif()
    endforeach()
  endforeach()
endforeach()
