# What the tiers share: Debian's cross compilers for STEPHENSEN_TRIPLET, every program linked
# statically (so an emulator needs no target libraries at run time), and the facts about the
# tier that scripts/install-deps and scripts/check-platforms read (cmake/tier-facts.cmake):
#   STEPHENSEN_TIER_PACKAGES  the Debian packages the tier builds and runs with
#   STEPHENSEN_TIER_QEMU      the qemu-user program its tests run under, if any
#   STEPHENSEN_TIER_WINE      32 or 64 for a Windows tier under Wine
#   STEPHENSEN_TIER_RUNS      how its tests run here, in words
#   STEPHENSEN_TIER_NEEDS     what scripts/install-deps tiers lays out for it
# The including file sets CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR (for a cross tier),
# STEPHENSEN_TRIPLET, and optionally STEPHENSEN_COMPILER_SUFFIX (MinGW's -posix).

# Where scripts/install-deps tiers lays out what is not a package: Wine's 32-bit loader
# beside a qemu-i386 wrapper, and MPFR and GMP for s390x.
set(STEPHENSEN_TIER_TOOLS /usr/local/lib/stephensen-tiers)

if(CMAKE_SYSTEM_NAME)
  set(CMAKE_C_COMPILER ${STEPHENSEN_TRIPLET}-gcc${STEPHENSEN_COMPILER_SUFFIX})
  set(CMAKE_CXX_COMPILER ${STEPHENSEN_TRIPLET}-g++${STEPHENSEN_COMPILER_SUFFIX})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
else()
  set(CMAKE_C_COMPILER gcc)
  set(CMAKE_CXX_COMPILER g++)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # windres preprocesses with the toolchain's own compiler, not a plain
  # <triplet>-gcc that exists only through an alternative.
  set(CMAKE_RC_COMPILER ${STEPHENSEN_TRIPLET}-windres)
  set(CMAKE_RC_FLAGS_INIT
    "--preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E --preprocessor-arg=-xc-header --preprocessor-arg=-DRC_INVOKED")
  set(CMAKE_FIND_ROOT_PATH /usr/${STEPHENSEN_TRIPLET})
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

if(STEPHENSEN_TIER_QEMU AND NOT STEPHENSEN_TIER_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STEPHENSEN_TIER_QEMU})
endif()
if(STEPHENSEN_TIER_WINE STREQUAL "64")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
elseif(STEPHENSEN_TIER_WINE STREQUAL "32")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STEPHENSEN_TIER_TOOLS}/wine32/lib/wine/wine)
endif()
