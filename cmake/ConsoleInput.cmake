# How the console reads standard input on Linux: with Linux's own calls (tee and splice look
# into a pipe without taking from it), or, with STEPHENSEN_LINUX_IO OFF, exactly as another
# POSIX system reads, so that that path is built and tested here. Decided once, for the
# console library and the tests that must know what stays in an input.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  option(STEPHENSEN_LINUX_IO "Read standard input with Linux's own calls (tee, splice)" ON)
elseif(STEPHENSEN_LINUX_IO)
  message(FATAL_ERROR "STEPHENSEN_LINUX_IO is for Linux only, not ${CMAKE_SYSTEM_NAME}")
else()
  set(STEPHENSEN_LINUX_IO OFF)
endif()
