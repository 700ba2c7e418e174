# Which arithmetic holds the extended format: the x87's own long double where this target
# has it (native), or the MPFR emulation of the same format (emulated). Sets
# STEPHENSEN_HAVE_X87 and STEPHENSEN_BACKEND; MPFR itself is found with the link
# (cmake/StaticLink.cmake), since a static program needs its static archives.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <cfloat>
#if !(defined(__i386__) || defined(__x86_64__)) || !defined(__GNUC__) || LDBL_MANT_DIG != 64 || LDBL_MAX_EXP != 16384
#error "no x87 long double"
#endif
int main() { return 0; }
]] STEPHENSEN_HAVE_X87)

set(STEPHENSEN_EXTENDED auto CACHE STRING
  "Extended arithmetic: auto (native where long double is the x87 format), native or emulated")
set_property(CACHE STEPHENSEN_EXTENDED PROPERTY STRINGS auto native emulated)
string(TOLOWER "${STEPHENSEN_EXTENDED}" _extended)
if(_extended STREQUAL "auto")
  if(STEPHENSEN_HAVE_X87)
    set(STEPHENSEN_BACKEND native)
  else()
    set(STEPHENSEN_BACKEND emulated)
  endif()
elseif(_extended MATCHES "^(native|emulated)$")
  set(STEPHENSEN_BACKEND ${_extended})
else()
  message(FATAL_ERROR "STEPHENSEN_EXTENDED must be auto, native or emulated (in any case), "
    "not '${STEPHENSEN_EXTENDED}'")
endif()
if(STEPHENSEN_BACKEND STREQUAL "native" AND NOT STEPHENSEN_HAVE_X87)
  message(FATAL_ERROR "long double is not the x87 80-bit format on this target; "
    "configure with -DSTEPHENSEN_EXTENDED=emulated (needs MPFR and GMP: libmpfr-dev on Debian)")
endif()
message(STATUS "Extended arithmetic: ${STEPHENSEN_BACKEND}")
