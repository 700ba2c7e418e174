# Finds GNU MPFR and the GMP it is built on; defines MPFR::MPFR.
# Set MPFR_USE_STATIC_LIBS to prefer the static archives (for fully static programs).
include(FindPackageHandleStandardArgs)

if(MPFR_USE_STATIC_LIBS)
  set(_mpfr_names libmpfr.a mpfr)
  set(_gmp_names libgmp.a gmp)
else()
  set(_mpfr_names mpfr)
  set(_gmp_names gmp)
endif()

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_path(GMP_INCLUDE_DIR gmp.h)
find_library(MPFR_LIBRARY NAMES ${_mpfr_names})
find_library(GMP_LIBRARY NAMES ${_gmp_names})

find_package_handle_standard_args(MPFR
  REQUIRED_VARS MPFR_LIBRARY GMP_LIBRARY MPFR_INCLUDE_DIR GMP_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "a target without an x87 (aarch64, POWER, IBM Z, Apple silicon) needs "
  "MPFR and GMP with their headers: libmpfr-dev on Debian and Ubuntu, mpfr-devel on Fedora, "
  "mpfr on Arch and in Homebrew")

if(MPFR_FOUND AND NOT TARGET MPFR::MPFR)
  add_library(MPFR::GMP UNKNOWN IMPORTED)
  set_target_properties(MPFR::GMP PROPERTIES
    IMPORTED_LOCATION "${GMP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${GMP_INCLUDE_DIR}")
  add_library(MPFR::MPFR UNKNOWN IMPORTED)
  set_target_properties(MPFR::MPFR PROPERTIES
    IMPORTED_LOCATION "${MPFR_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${MPFR_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES MPFR::GMP)
endif()
mark_as_advanced(MPFR_INCLUDE_DIR GMP_INCLUDE_DIR MPFR_LIBRARY GMP_LIBRARY)
