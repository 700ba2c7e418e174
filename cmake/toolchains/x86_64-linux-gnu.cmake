# 64-bit x86 Linux, this machine: Debian's own g++, tests run directly. long double is the
# x87 format, so the extended arithmetic is the x87's own.
set(STEPHENSEN_TRIPLET x86_64-linux-gnu)
set(STEPHENSEN_TIER_PACKAGES g++ libgtest-dev libmpfr-dev)
set(STEPHENSEN_TIER_RUNS "directly")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
