# 64-bit POWER Linux, little-endian: Debian's cross g++, run under qemu-user. long double
# is IBM double-double here (two doubles, 106 bits, no 80-bit format at all), so the
# extended arithmetic is the MPFR emulation, linked statically from Debian's ppc64el
# multiarch packages (libmpfr-dev:ppc64el).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(CMAKE_C_COMPILER powerpc64le-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER powerpc64le-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE powerpc64le-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64le)
