# 32-bit Windows, the program's own platform: Debian's MinGW-w64 cross g++, linked
# statically. The tests run under Wine's 32-bit loader inside qemu-i386 on every machine,
# whether or not its kernel runs 32-bit programs: scripts/install-deps tiers lays out that
# loader beside a wrapper that starts it under qemu-i386.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(STEPHENSEN_TRIPLET i686-w64-mingw32)
set(STEPHENSEN_COMPILER_SUFFIX -posix)
set(STEPHENSEN_TIER_PACKAGES g++-mingw-w64-i686-posix wine64 wine32:i386 googletest zip mandoc python3)
set(STEPHENSEN_TIER_QEMU qemu-i386)
set(STEPHENSEN_TIER_WINE 32)
set(STEPHENSEN_TIER_RUNS "wine32 under qemu-i386")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(STEPHENSEN_TIER_NEEDS ${CMAKE_CROSSCOMPILING_EMULATOR})
