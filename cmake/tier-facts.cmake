# Prints one tier's facts from its toolchain file, a "name=value" line each, for the scripts:
#   cmake -DTIER=aarch64-linux-gnu -P cmake/tier-facts.cmake
include(${CMAKE_CURRENT_LIST_DIR}/toolchains/${TIER}.cmake)
foreach(fact packages qemu wine runs needs tools)
  string(TOUPPER "STEPHENSEN_TIER_${fact}" variable)
  string(REPLACE ";" " " value "${${variable}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${fact}=${value}")
endforeach()
string(REPLACE ";" " " emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
# Where the target has no x87, the program holds MPFR and GMP (LGPL-3): emulated=yes.
set(emulated yes)
if(STEPHENSEN_TRIPLET MATCHES "^(x86_64|i[3-6]86)-")
  set(emulated no)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "emulated=${emulated}")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "emulator=${emulator}")
