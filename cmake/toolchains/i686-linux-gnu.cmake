# 32-bit x86 Linux: Debian's cross g++, run under qemu-i386 on every machine, whether or
# not its kernel runs 32-bit programs itself. The x87 is the hardware here, and doubles go
# through SSE2, so every stored double really is rounded to 53 bits.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(STEPHENSEN_TRIPLET i686-linux-gnu)
set(STEPHENSEN_TIER_PACKAGES g++-i686-linux-gnu googletest)
set(STEPHENSEN_TIER_QEMU qemu-i386)
set(STEPHENSEN_TIER_RUNS "qemu-i386")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
