# 64-bit IBM Z Linux: big-endian, and long double is IEEE binary128, so the extended
# arithmetic is the MPFR emulation. Debian's cross g++, run under qemu-user.
# Debian's libmpfr-dev:s390x cannot be installed beside this machine's packages (its C
# library lags the host's), so MPFR and GMP come unpacked into a folder of their own, laid
# out by scripts/install-deps tiers. The cross compiler brings its own C library, so only
# MPFR and GMP are looked for there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(STEPHENSEN_TRIPLET s390x-linux-gnu)
set(STEPHENSEN_TIER_PACKAGES g++-s390x-linux-gnu googletest)
set(STEPHENSEN_TIER_QEMU qemu-s390x)
set(STEPHENSEN_TIER_RUNS "qemu-s390x")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
set(STEPHENSEN_TIER_NEEDS ${STEPHENSEN_TIER_TOOLS}/s390x-linux-gnu-root/usr/include/mpfr.h)
set(CMAKE_FIND_ROOT_PATH ${STEPHENSEN_TIER_TOOLS}/s390x-linux-gnu-root)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
