# 64-bit Windows: Debian's MinGW-w64 cross g++, run under Wine's 64-bit loader. long double
# is the x87 format here too. Linked statically, so Wine needs no MinGW runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(STEPHENSEN_TRIPLET x86_64-w64-mingw32)
set(STEPHENSEN_COMPILER_SUFFIX -posix)
set(STEPHENSEN_TIER_PACKAGES g++-mingw-w64-x86-64-posix wine64 googletest zip mandoc python3)
set(STEPHENSEN_TIER_WINE 64)
set(STEPHENSEN_TIER_RUNS "wine64")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
