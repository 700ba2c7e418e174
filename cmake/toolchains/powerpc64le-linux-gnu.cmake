# 64-bit POWER Linux, little-endian: Debian's cross g++, run under qemu-user. long double
# is IBM double-double here (two doubles, 106 bits, no 80-bit format at all), so the
# extended arithmetic is the MPFR emulation, linked statically from Debian's ppc64el
# multiarch packages (libmpfr-dev:ppc64el).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(STEPHENSEN_TRIPLET powerpc64le-linux-gnu)
set(STEPHENSEN_TIER_PACKAGES g++-powerpc64le-linux-gnu libmpfr-dev:ppc64el googletest)
set(STEPHENSEN_TIER_QEMU qemu-ppc64le)
set(STEPHENSEN_TIER_RUNS "qemu-ppc64le")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
