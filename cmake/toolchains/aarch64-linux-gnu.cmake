# 64-bit Arm Linux: Debian's cross g++, run under qemu-user. long double has 128 bits
# here, so the extended arithmetic is the MPFR emulation, linked statically from
# Debian's arm64 multiarch packages (libmpfr-dev:arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(STEPHENSEN_TRIPLET aarch64-linux-gnu)
set(STEPHENSEN_TIER_PACKAGES g++-aarch64-linux-gnu libmpfr-dev:arm64 googletest)
set(STEPHENSEN_TIER_QEMU qemu-aarch64)
set(STEPHENSEN_TIER_RUNS "qemu-aarch64")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
