# 64-bit x86 Linux, this machine: Debian's own g++, tests run directly. long double is the
# x87 format, so the extended arithmetic is the x87's own.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
