# Finds GNU MPFR and the GMP it is built on, in both forms at once: the libraries a dynamic
# link takes (MPFR_LIBRARY, GMP_LIBRARY) and the static archives (MPFR_STATIC_LIBRARY,
# GMP_STATIC_LIBRARY; MPFR_STATIC_FOUND where both are there). Defines MPFR::MPFR, on the
# static archives where MPFR_USE_STATIC_LIBS asks for them and they are there (a fully static
# program), else on the others. MPFR_NEEDED_BY names what needs it, for the message where it
# is missing.
include(FindPackageHandleStandardArgs)

find_library(MPFR_LIBRARY NAMES mpfr)
find_library(GMP_LIBRARY NAMES gmp)
# Each header is looked for beside its library first, so that a library named alone
# (-DMPFR_LIBRARY=/prefix/lib/libmpfr.a, or one in the library's own build tree) is compiled
# against its own header, not the system's: in PREFIX/include for PREFIX/lib, then in the
# library's folder and the one above it. -DMPFR_INCLUDE_DIR names another.
foreach(_library MPFR GMP)
  string(TOLOWER ${_library} _name)
  set(_beside "")
  if(${_library}_LIBRARY)
    get_filename_component(_folder "${${_library}_LIBRARY}" DIRECTORY)
    set(_beside "${_folder}/../include" "${_folder}" "${_folder}/..")
  endif()
  find_path(${_library}_INCLUDE_DIR ${_name}.h HINTS ${_beside})
endforeach()
# A library named as a static archive (-DMPFR_LIBRARY=/path/libmpfr.a, as THIRD-PARTY-NOTICES
# tells a user who relinks against a version of their own) is the static one as well: what
# the user names is what a static link takes.
foreach(_library MPFR GMP)
  if(${_library}_LIBRARY MATCHES "[.]a$")
    set(${_library}_STATIC_LIBRARY "${${_library}_LIBRARY}" CACHE FILEPATH
      "${_library}'s static archive" FORCE)
  endif()
endforeach()
find_library(MPFR_STATIC_LIBRARY NAMES libmpfr.a)
find_library(GMP_STATIC_LIBRARY NAMES libgmp.a)
if(MPFR_STATIC_LIBRARY AND GMP_STATIC_LIBRARY)
  set(MPFR_STATIC_FOUND TRUE)
else()
  set(MPFR_STATIC_FOUND FALSE)
endif()

if(NOT MPFR_NEEDED_BY)
  set(MPFR_NEEDED_BY "this build")
endif()
string(CONCAT _mpfr_install "${MPFR_NEEDED_BY} needs MPFR and GMP with their headers: "
  "libmpfr-dev on Debian and Ubuntu, mpfr-devel on Fedora, mpfr on Arch and in Homebrew")
find_package_handle_standard_args(MPFR
  REQUIRED_VARS MPFR_LIBRARY GMP_LIBRARY MPFR_INCLUDE_DIR GMP_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "${_mpfr_install}")

if(MPFR_USE_STATIC_LIBS AND MPFR_STATIC_FOUND)
  set(_mpfr_linked ${MPFR_STATIC_LIBRARY})
  set(_gmp_linked ${GMP_STATIC_LIBRARY})
else()
  set(_mpfr_linked ${MPFR_LIBRARY})
  set(_gmp_linked ${GMP_LIBRARY})
endif()
if(MPFR_FOUND AND NOT TARGET MPFR::MPFR)
  add_library(MPFR::GMP UNKNOWN IMPORTED)
  set_target_properties(MPFR::GMP PROPERTIES
    IMPORTED_LOCATION "${_gmp_linked}"
    INTERFACE_INCLUDE_DIRECTORIES "${GMP_INCLUDE_DIR}")
  add_library(MPFR::MPFR UNKNOWN IMPORTED)
  set_target_properties(MPFR::MPFR PROPERTIES
    IMPORTED_LOCATION "${_mpfr_linked}"
    INTERFACE_INCLUDE_DIRECTORIES "${MPFR_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES MPFR::GMP)
endif()
mark_as_advanced(MPFR_INCLUDE_DIR GMP_INCLUDE_DIR MPFR_LIBRARY GMP_LIBRARY MPFR_STATIC_LIBRARY
  GMP_STATIC_LIBRARY)
