# The record of what this build is made from, as Debian's .buildinfo records a package's:
# the target, the backend and the link, the compiler, CMake, and each library the program
# links, with the version its headers give and, where a package manager knows the file, the
# package and source package that hold it, each with its exact version. The same source built
# with the same versions gives the same bytes; this says which versions those were.
#
# Written to build-record.txt in the build folder, which scripts read (the backend among
# other things); the notices of the packages name the libraries from it (cmake/Packaging.cmake,
# STEPHENSEN_RECORDED_LIBRARIES: a list of "name|version|package|package version|source|source
# version" entries, the package fields empty where no package is known).

# The compiler's own target triplet (x86_64-linux-gnu, i686-w64-mingw32): STEPHENSEN_COMPILER_TARGET.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE STEPHENSEN_COMPILER_TARGET
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT STEPHENSEN_COMPILER_TARGET)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}-${CMAKE_SYSTEM_NAME}" STEPHENSEN_COMPILER_TARGET)
endif()

# The versions the headers give, from the compiler's own list of macros.
set(_probe ${PROJECT_BINARY_DIR}/CMakeFiles/build-record-probe.cpp)
set(_probe_text "#include <cstdio>\n#include <cstdlib>\n")
set(_probe_includes "")
if(STEPHENSEN_BACKEND STREQUAL "emulated")
  string(APPEND _probe_text "#include <gmp.h>\n#include <mpfr.h>\n")
  set(_probe_includes -I${GMP_INCLUDE_DIR} -I${MPFR_INCLUDE_DIR})
endif()
file(CONFIGURE OUTPUT ${_probe} CONTENT "${_probe_text}")
separate_arguments(_probe_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS}")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${_probe_flags} ${_probe_includes} -E -dM ${_probe}
  OUTPUT_VARIABLE _macros ERROR_QUIET)

# The value of one macro in the list, without quotes; empty where it is not defined.
function(_record_macro name out)
  set(${out} "" PARENT_SCOPE)
  if(_macros MATCHES "#define ${name} ([^\n]*)")
    string(REPLACE "\"" "" _value "${CMAKE_MATCH_1}")
    set(${out} "${_value}" PARENT_SCOPE)
  endif()
endfunction()

# A library file as the compiler finds it, in normal form: empty where it finds none.
function(_record_compiler_file name out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${_probe_flags} -print-file-name=${name}
    OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${out} "" PARENT_SCOPE)
  if(IS_ABSOLUTE "${_file}" AND EXISTS "${_file}")
    cmake_path(NORMAL_PATH _file)
    set(${out} "${_file}" PARENT_SCOPE)
  endif()
endfunction()

# A path as a regular expression that matches it alone.
function(_record_quoted path out)
  string(REGEX REPLACE "[.+*?()^$|[]" "\\\\\\0" _quoted "${path}")
  set(${out} "${_quoted}" PARENT_SCOPE)
endfunction()

# The package that holds a file, as "package;version;source;source version": asked of dpkg,
# whose source is, where the package was built from another's source (a cross toolchain's
# libc6-dev-arm64-cross from cross-toolchain-base, of build scripts), the one its Built-Using
# names that matches `built_from` (a regular expression, such as glibc): the library's own;
# under the path as given and as it really is (with a merged /usr, /lib and /usr/lib are one
# folder, as are /bin and /usr/bin, and dpkg knows a file under one of the two); else from the packages.txt that
# scripts/install-deps writes beside packages it unpacks into a folder of their own. Empty
# where neither knows it.
find_program(STEPHENSEN_DPKG_QUERY dpkg-query)
mark_as_advanced(STEPHENSEN_DPKG_QUERY)
function(_record_package file out)
  set(_built_from "${ARGV2}")
  set(${out} "" PARENT_SCOPE)
  if(NOT file)
    return()
  endif()
  file(REAL_PATH "${file}" _real)
  set(_candidates "${file}" "${_real}")
  foreach(_path IN ITEMS "${file}" "${_real}")
    if(_path MATCHES "^/usr(/(lib|bin|sbin).*)$")
      list(APPEND _candidates "${CMAKE_MATCH_1}")
    elseif(_path MATCHES "^/(lib|bin|sbin)")
      list(APPEND _candidates "/usr${_path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _candidates)
  set(_package "")
  if(STEPHENSEN_DPKG_QUERY)
    foreach(_path IN LISTS _candidates)
      execute_process(COMMAND ${STEPHENSEN_DPKG_QUERY} -S "${_path}" OUTPUT_VARIABLE _owners
        RESULT_VARIABLE _status ERROR_QUIET)
      _record_quoted("${_path}" _quoted)
      if(_status EQUAL 0 AND _owners MATCHES "(^|\n)([^,:\n]+(:[^,:\n ]+)?)[^\n]*: ${_quoted}(\n|$)")
        set(_package "${CMAKE_MATCH_2}")
        break()
      endif()
    endforeach()
  endif()
  if(_package)
    execute_process(COMMAND ${STEPHENSEN_DPKG_QUERY} -W
      "-f=\${Package}:\${Architecture};\${Version};\${source:Package};\${source:Version}" ${_package}
      OUTPUT_VARIABLE _fields ERROR_QUIET)
    execute_process(COMMAND ${STEPHENSEN_DPKG_QUERY} -W "-f=\${Built-Using}" ${_package}
      OUTPUT_VARIABLE _built_using ERROR_QUIET)
    if(_built_from AND _built_using MATCHES "(^|, )(${_built_from}) \\(= ([^)]+)\\)")
      # The library's own source, then the package's, which holds the build scripts that
      # compiled it (cross-toolchain-base for a cross glibc).
      list(SUBLIST _fields 2 2 _scripts)
      list(SUBLIST _fields 0 2 _fields)
      list(APPEND _fields "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" ${_scripts})
    endif()
    set(${out} "${_fields}" PARENT_SCOPE)
    return()
  endif()
  foreach(_root IN LISTS CMAKE_FIND_ROOT_PATH)
    cmake_path(IS_PREFIX _root "${_real}" NORMALIZE _inside)
    if(_inside AND EXISTS ${_root}/packages.txt)
      cmake_path(RELATIVE_PATH _real BASE_DIRECTORY ${_root} OUTPUT_VARIABLE _relative)
      _record_quoted("${_relative}" _relative)
      file(STRINGS ${_root}/packages.txt _lines REGEX "^/${_relative} ")
      if(_lines)
        list(GET _lines 0 _line)
        string(REPLACE " " ";" _line "${_line}")
        list(SUBLIST _line 1 4 _fields)
        set(${out} "${_fields}" PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

# A static program holds the archives; a dynamic one is built against the shared libraries.
if(STEPHENSEN_LINK_STATICALLY)
  set(_library_suffix .a)
else()
  set(_library_suffix ${CMAKE_SHARED_LIBRARY_SUFFIX})
endif()

# Records one library: its name, the version its header gives, the file the link takes, and
# the name of its own source package (a regular expression).
set(_entries "")
set(_record_lines "")
set(_scripts_lines "")
macro(_record name version file built_from)
  _record_package("${file}" _fields "${built_from}")
  if(NOT _fields)
    set(_fields ";;;")
  endif()
  list(GET _fields 0 _package)
  list(GET _fields 1 _package_version)
  list(GET _fields 2 _source)
  list(GET _fields 3 _source_version)
  set(_scripts "")
  set(_scripts_version "")
  list(LENGTH _fields _count)
  if(_count GREATER 5)
    list(GET _fields 4 _scripts)
    list(GET _fields 5 _scripts_version)
  endif()
  list(APPEND _entries
    "${name}|${version}|${_package}|${_package_version}|${_source}|${_source_version}|${_scripts}|${_scripts_version}")
  if(_package)
    set(_from "${_package} ${_package_version} (source package ${_source} ${_source_version})")
  else()
    set(_from "no package known")
  endif()
  string(APPEND _record_lines " ${name} ${version}: ${_from}; ${file}\n")
  # A package built from another source than the library's (a cross toolchain's): the source
  # package of the build scripts that compiled it.
  if(_scripts)
    string(APPEND _scripts_lines " ${name}: source package ${_scripts} ${_scripts_version}, "
      "which built ${_package} ${_package_version}\n")
  endif()
endmacro()

# The C library.
_record_macro(__GLIBC__ _glibc_major)
_record_macro(__GLIBC_MINOR__ _glibc_minor)
_record_macro(__MINGW64_VERSION_MAJOR _mingw_major)
_record_macro(__MINGW64_VERSION_MINOR _mingw_minor)
_record_macro(__MINGW64_VERSION_BUGFIX _mingw_bugfix)
if(_glibc_major)
  _record_compiler_file(libc${_library_suffix} _file)
  set(_glibc_version "${_glibc_major}.${_glibc_minor}")
  # Another installation's, where one is linked (cmake/StaticLink.cmake): its archive, and the
  # version its own features.h gives, where it has one beside its lib folder.
  if(STEPHENSEN_GLIBC_LIBRARY)
    set(_file "${STEPHENSEN_GLIBC_LIBRARY}")
    get_filename_component(_glibc_prefix "${_file}" DIRECTORY)
    get_filename_component(_glibc_prefix "${_glibc_prefix}" DIRECTORY)
    if(EXISTS "${_glibc_prefix}/include/features.h")
      file(STRINGS "${_glibc_prefix}/include/features.h" _glibc_lines
        REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
      if(_glibc_lines MATCHES "__GLIBC__[ \t]+([0-9]+)")
        set(_glibc_major ${CMAKE_MATCH_1})
      endif()
      if(_glibc_lines MATCHES "__GLIBC_MINOR__[ \t]+([0-9]+)")
        set(_glibc_version "${_glibc_major}.${CMAKE_MATCH_1}")
      endif()
    endif()
  endif()
  _record("glibc" "${_glibc_version}" "${_file}" "glibc")
elseif(_mingw_major)
  set(_mingw_version ${_mingw_major}.${_mingw_minor}.${_mingw_bugfix})
  _record_compiler_file(libmsvcrt.a _file)
  _record("MinGW-w64 runtime" "${_mingw_version}" "${_file}" "mingw-w64")
  _record_compiler_file(libwinpthread.a _file)
  _record("winpthreads" "${_mingw_version}" "${_file}" "mingw-w64")
endif()
# The C++ library and the compiler's runtime.
_record_macro(_GLIBCXX_RELEASE _glibcxx_release)
_record_macro(__GLIBCXX__ _glibcxx_date)
_record_macro(_LIBCPP_VERSION _libcpp_version)
if(_glibcxx_release)
  _record_compiler_file(libstdc++${_library_suffix} _file)
  _record("libstdc++" "${_glibcxx_release} (${_glibcxx_date})" "${_file}" "gcc-[0-9]+")
elseif(_libcpp_version)
  _record_compiler_file(libc++${_library_suffix} _file)
  _record("libc++" "${_libcpp_version}" "${_file}" "llvm-toolchain-[0-9]+")
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC's own word for its version: MinGW-w64's says 12-posix, which CMake reads as 12.0.0.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpfullversion OUTPUT_VARIABLE _gcc_version
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${_probe_flags} -print-libgcc-file-name
    OUTPUT_VARIABLE _file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  cmake_path(NORMAL_PATH _file)
  # A version without its numbers (12-posix) is read from the GCC source the runtime was
  # built from: 12.2.0-14+deb12u1 gives 12.2.0.
  if(NOT _gcc_version MATCHES "^[0-9]+[.][0-9]+[.][0-9]+$")
    _record_package("${_file}" _gcc_fields "gcc-[0-9]+")
    if(_gcc_fields MATCHES "^[^;]*;[^;]*;gcc-[0-9]+;([0-9]+:)?([0-9.]+)")
      set(_gcc_version ${CMAKE_MATCH_2})
    endif()
  endif()
  _record("libgcc" "${_gcc_version}" "${_file}" "gcc-[0-9]+")
endif()
# MPFR and GMP, where the program links them.
if(STEPHENSEN_BACKEND STREQUAL "emulated")
  _record_macro(MPFR_VERSION_STRING _mpfr_version)
  _record_macro(__GNU_MP_VERSION _gmp_major)
  _record_macro(__GNU_MP_VERSION_MINOR _gmp_minor)
  _record_macro(__GNU_MP_VERSION_PATCHLEVEL _gmp_patch)
  get_target_property(_mpfr_linked MPFR::MPFR IMPORTED_LOCATION)
  get_target_property(_gmp_linked MPFR::GMP IMPORTED_LOCATION)
  _record("MPFR" "${_mpfr_version}" "${_mpfr_linked}" "mpfr4")
  _record("GMP" "${_gmp_major}.${_gmp_minor}.${_gmp_patch}" "${_gmp_linked}" "gmp")
endif()
set(STEPHENSEN_RECORDED_LIBRARIES ${_entries})

# The tools.
file(REAL_PATH "${CMAKE_CXX_COMPILER}" _compiler)
_record_package("${_compiler}" _compiler_fields)
file(REAL_PATH "${CMAKE_COMMAND}" _cmake)
_record_package("${_cmake}" _cmake_fields)
function(_record_tool fields out)
  if(fields)
    list(GET fields 0 _package)
    list(GET fields 1 _version)
    set(${out} " (${_package} ${_version})" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
_record_tool("${_compiler_fields}" _compiler_package)
_record_tool("${_cmake_fields}" _cmake_package)

# The other tools that shape the bytes (the linker and assembler, the archivers) or run the
# tests (the emulator), each with the package that holds it: "name: package version; path".
set(_tool_lines "")
function(_record_program name program)
  if(NOT program)
    return()
  endif()
  if(NOT IS_ABSOLUTE "${program}")
    find_program(_found_${name} NAMES "${program}" NO_CACHE)
    set(program "${_found_${name}}")
  endif()
  if(NOT program OR NOT EXISTS "${program}")
    return()
  endif()
  file(REAL_PATH "${program}" _real)
  _record_package("${_real}" _fields)
  set(_package "no package known")
  if(_fields)
    list(GET _fields 0 1 _package)
    list(JOIN _package " " _package)
  endif()
  set(_tool_lines "${_tool_lines} ${name}: ${_package}; ${_real}\n" PARENT_SCOPE)
endfunction()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=as OUTPUT_VARIABLE _assembler
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
_record_program(linker "${CMAKE_LINKER}")
_record_program(assembler "${_assembler}")
# What writes the packages: CPack writes a .deb itself, through the libarchive and zlib that
# this CMake runs with (it runs no dpkg-deb); a .tar.gz is written again, sorted, by GNU tar and
# gzip, and a Windows zip by Info-ZIP (cmake/PackagingSortArchives.cmake).
execute_process(COMMAND ldd "${_cmake}" OUTPUT_VARIABLE _cmake_libraries ERROR_QUIET)
if(_cmake_libraries MATCHES "libarchive[.]so[^ ]* => ([^ \n]+)")
  _record_program(libarchive "${CMAKE_MATCH_1}")
endif()
if(_cmake_libraries MATCHES "libz[.]so[^ ]* => ([^ \n]+)")
  _record_program(zlib "${CMAKE_MATCH_1}")
endif()
_record_program(tar tar)
_record_program(gzip gzip)
if(WIN32)
  _record_program(zip zip)
endif()
if(STEPHENSEN_TIER_QEMU)
  _record_program(emulator "${STEPHENSEN_TIER_QEMU}")
endif()
if(STEPHENSEN_TIER_WINE)
  _record_program(wine /usr/lib/wine/wine64)
  if(STEPHENSEN_TIER_WINE STREQUAL "32")
    _record_program(wine32 /usr/lib/wine/wine)
  endif()
endif()

set(_compiler_version ${CMAKE_CXX_COMPILER_VERSION})
if(_gcc_version)
  set(_compiler_version ${_gcc_version})
endif()
if(STEPHENSEN_LINK_STATICALLY)
  set(STEPHENSEN_LINKING static)
else()
  set(STEPHENSEN_LINKING dynamic)
endif()
set(_scripts_section "")
if(_scripts_lines)
  set(_scripts_section "Build scripts:\n${_scripts_lines}")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/build-record.txt
  "Target: ${STEPHENSEN_COMPILER_TARGET}\n"
  "Backend: ${STEPHENSEN_BACKEND}\n"
  "Linking: ${STEPHENSEN_LINKING}\n"
  "Compiler: ${CMAKE_CXX_COMPILER_ID} ${_compiler_version}${_compiler_package}\n"
  "CMake: ${CMAKE_VERSION}${_cmake_package}\n"
  "Libraries:\n${_record_lines}"
  "${_scripts_section}"
  "Tools:\n${_tool_lines}")
