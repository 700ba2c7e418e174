# How the program is linked, decided once the backend is known (cmake/ExtendedBackend.cmake):
# fully statically wherever the C and C++ libraries, and for the emulated backend MPFR and
# GMP, have static archives (a run then costs little more than starting the process: most of
# a dynamic start is the loader). AUTO links dynamically where one of them has none, with one
# line saying so; ON refuses; OFF links dynamically. Sets STEPHENSEN_LINK_STATICALLY and
# finds MPFR (MPFR::MPFR) in the matching form: required for the emulated backend, for the
# tests' comparison with the x87 otherwise.
set(STEPHENSEN_STATIC_LINK AUTO CACHE STRING
  "Link the program fully statically: AUTO (where the libraries allow it), ON or OFF")
set_property(CACHE STEPHENSEN_STATIC_LINK PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${STEPHENSEN_STATIC_LINK}" _static_link)
if(NOT _static_link MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "STEPHENSEN_STATIC_LINK must be AUTO, ON or OFF (in any case), "
    "not '${STEPHENSEN_STATIC_LINK}'")
endif()

# Whether the C and C++ libraries link statically here (asked only where it may be wanted).
set(_c_links_statically OFF)
if(NOT _static_link STREQUAL "OFF")
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <cstdio>\nint main() { std::puts(\"\"); }"
    STEPHENSEN_CAN_LINK_STATICALLY)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  set(_c_links_statically ${STEPHENSEN_CAN_LINK_STATICALLY})
endif()

# MPFR, looked for once in both forms (cmake/FindMPFR.cmake), and linked from its static
# archives where the program is linked statically.
if(STEPHENSEN_HAVE_X87)
  set(MPFR_NEEDED_BY "the emulated backend (STEPHENSEN_EXTENDED=emulated)")
else()
  set(MPFR_NEEDED_BY "a target without an x87 (aarch64, POWER, IBM Z, Apple silicon)")
endif()
set(MPFR_USE_STATIC_LIBS ${_c_links_statically})
if(STEPHENSEN_BACKEND STREQUAL "emulated")
  find_package(MPFR REQUIRED)
else()
  find_package(MPFR QUIET)
endif()

# What a static link lacks here, if anything: "" (nothing), "c" or "mpfr".
set(_static_missing "")
if(NOT _static_link STREQUAL "OFF")
  if(NOT _c_links_statically)
    set(_static_missing c)
  elseif(STEPHENSEN_BACKEND STREQUAL "emulated" AND NOT MPFR_STATIC_FOUND)
    set(_static_missing mpfr)
  endif()
endif()

if(_static_link STREQUAL "ON" AND _static_missing STREQUAL "c")
  message(FATAL_ERROR "STEPHENSEN_STATIC_LINK is ON, but a program cannot be linked with -static "
    "here: the static archives of the C and C++ libraries are missing (libc.a and libstdc++.a; "
    "glibc-static and libstdc++-static on Fedora). Install them, or configure with "
    "-DSTEPHENSEN_STATIC_LINK=AUTO or OFF.")
elseif(_static_link STREQUAL "ON" AND _static_missing STREQUAL "mpfr")
  message(FATAL_ERROR "STEPHENSEN_STATIC_LINK is ON, but MPFR's and GMP's static archives "
    "(libmpfr.a and libgmp.a) were not found. Install them, or configure with "
    "-DSTEPHENSEN_STATIC_LINK=AUTO or OFF.")
endif()
if(_static_link STREQUAL "OFF" OR _static_missing)
  set(STEPHENSEN_LINK_STATICALLY OFF)
else()
  set(STEPHENSEN_LINK_STATICALLY ON)
endif()

# Said only now, once the build can go on: where MPFR is missing altogether, its error
# stands alone.
if(_static_missing STREQUAL "c")
  message(STATUS "No static C or C++ library: the program is linked dynamically")
elseif(_static_missing STREQUAL "mpfr")
  message(STATUS "No static MPFR or GMP (libmpfr.a, libgmp.a): the program is linked dynamically")
endif()

# The C library a static glibc program holds: the compiler's own, or another installation's,
# given as THIRD-PARTY-NOTICES says, by its prefix in CMAKE_PREFIX_PATH (<prefix>/lib/libc.a)
# or by its archive in GLIBC_LIBRARY. The archive's folder then gives the start files too
# (crt1.o, crti.o, crtn.o): -B puts it before the compiler's own for them, -L for libc.a and
# the other archives it holds. STEPHENSEN_GLIBC_LIBRARY is that archive, empty for the
# compiler's own.
set(STEPHENSEN_GLIBC_LIBRARY "")
if(STEPHENSEN_LINK_STATICALLY AND NOT WIN32 AND NOT APPLE)
  # Only an installation named in CMAKE_PREFIX_PATH (or the variable itself), never the
  # system's folders, which are the compiler's own choice.
  find_library(GLIBC_LIBRARY NAMES libc.a NO_PACKAGE_ROOT_PATH NO_CMAKE_ENVIRONMENT_PATH
    NO_SYSTEM_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH NO_CMAKE_INSTALL_PREFIX)
  mark_as_advanced(GLIBC_LIBRARY)
  if(GLIBC_LIBRARY)
    if(NOT EXISTS "${GLIBC_LIBRARY}")
      message(FATAL_ERROR "GLIBC_LIBRARY is '${GLIBC_LIBRARY}', which does not exist")
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
      OUTPUT_VARIABLE _own_libc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(REAL_PATH "${GLIBC_LIBRARY}" _given_libc)
    if(EXISTS "${_own_libc}")
      file(REAL_PATH "${_own_libc}" _own_libc)
    endif()
    if(NOT _given_libc STREQUAL _own_libc)
      set(STEPHENSEN_GLIBC_LIBRARY "${_given_libc}")
      message(STATUS "The C library linked: ${_given_libc}, with the start files beside it")
    endif()
  endif()
endif()
