# 64-bit IBM Z Linux: big-endian, and long double is IEEE binary128, so the extended
# arithmetic is the MPFR emulation. Debian's cross g++, run under qemu-user.
# Debian's libmpfr-dev:s390x cannot be installed beside this machine's packages (its C
# library lags the host's), so MPFR and GMP come unpacked into a folder of their own;
# scripts/check-platforms makes it and passes it as CMAKE_FIND_ROOT_PATH. The cross
# compiler brings its own C library, so only MPFR and GMP are looked for there.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
