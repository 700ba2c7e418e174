# Finds GNU MPFR and the GMP it is built on; defines MPFR::MPFR.
# Set MPFR_USE_STATIC_LIBS to take only the static archives (for fully static programs).
include(FindPackageHandleStandardArgs)

if(MPFR_USE_STATIC_LIBS)
  # Only the archives: a shared library in a static link fails only when the program links.
  # One found earlier for a dynamic build is looked for again.
  set(_mpfr_names libmpfr.a)
  set(_gmp_names libgmp.a)
  foreach(_library MPFR_LIBRARY GMP_LIBRARY)
    if(${_library} AND NOT ${_library} MATCHES "\\.a$")
      unset(${_library} CACHE)
    endif()
  endforeach()
else()
  set(_mpfr_names mpfr)
  set(_gmp_names gmp)
endif()

find_path(MPFR_INCLUDE_DIR mpfr.h)
find_path(GMP_INCLUDE_DIR gmp.h)
find_library(MPFR_LIBRARY NAMES ${_mpfr_names})
find_library(GMP_LIBRARY NAMES ${_gmp_names})

string(CONCAT _mpfr_install "a target without an x87 (aarch64, POWER, IBM Z, Apple silicon) "
  "needs MPFR and GMP with their headers: libmpfr-dev on Debian and Ubuntu, mpfr-devel on "
  "Fedora, mpfr on Arch and in Homebrew")
find_package_handle_standard_args(MPFR
  REQUIRED_VARS MPFR_LIBRARY GMP_LIBRARY MPFR_INCLUDE_DIR GMP_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "${_mpfr_install}")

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
