# Builds each probe of tests/layers: those of ALLOWED must build; each of UPWARD
# ("target=header") must fail, and fail because the header is not found from that layer.
# Then reads every source of SOURCE_DIR: no include may climb out of its folder by "..".
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" upward "${UPWARD}")
set(failures "")
foreach(target ${allowed})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "${target} should build:\n${output}\n")
  endif()
endforeach()
foreach(entry ${upward})
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 target)
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    string(APPEND failures "${target} built, though ${header} is above its layer\n")
  elseif(NOT output MATCHES "${header}: No such file or directory")
    string(APPEND failures "${target} failed, but not for want of ${header}:\n${output}\n")
  endif()
endforeach()

# No include climbs by "..": the tree has none, and the scan finds each one in a probe tree
# (and nothing in a folder that is no part of the sources, such as a build tree).
include(${CMAKE_CURRENT_LIST_DIR}/climbing_includes.cmake)
find_climbing_includes(climbing ${SOURCE_DIR})
foreach(entry ${climbing})
  string(APPEND failures "${entry}: the include climbs out of its folder by \"..\"\n")
endforeach()
set(probe ${BUILD_DIR}/tests/layers/climbing_probe)
file(REMOVE_RECURSE ${probe})
file(WRITE ${probe}/host/CMakeLists.txt "")
file(WRITE ${probe}/host/clock.cpp "#include \"host/clock.h\"\n#include \"../game/card.h\"\n")
file(WRITE ${probe}/game/CMakeLists.txt "")
file(WRITE ${probe}/game/card.h
     "#pragma once\n#  include <../host/clock.h>\n#include <vector>\n#include \"game/card..h\"\n")
file(WRITE ${probe}/tests/CMakeLists.txt "")
file(WRITE ${probe}/tests/e2e/call_test.cpp
     "#include \"tests/e2e/door.h\"\n#include \"../support/fake_door.h\"\n")
file(WRITE ${probe}/main.cpp "#include \"game/game.h\"\n#include \"doorkit/../host/clock.h\"\n")
file(WRITE ${probe}/build/dev/generated.cpp "#include \"../../host/clock.h\"\n")
find_climbing_includes(found ${probe})
file(REMOVE_RECURSE ${probe})
set(expected "game/card.h: ../host/clock.h" "host/clock.cpp: ../game/card.h"
             "main.cpp: doorkit/../host/clock.h" "tests/e2e/call_test.cpp: ../support/fake_door.h")
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found_lines "${found}")
  string(APPEND failures "the probes' climbing includes were not found as they are; found:\n  ${found_lines}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH allowed n_allowed)
list(LENGTH upward n_upward)
list(LENGTH expected n_climbing)
message(STATUS "${n_allowed} layers build with what is below them; ${n_upward} upward includes fail; "
               "no include climbs by \"..\", and the ${n_climbing} of the probes are found")
