# Installation (GNUInstallDirs) and the packages CPack makes from it: .tar.gz and .deb on
# Linux, .zip on Windows, named after the target (STEPHENSEN_PACKAGE_TARGET). The install
# folders are GNUInstallDirs', included at the top.

# The compiler's own target triplet, as the release names the tiers: x86_64-linux-gnu,
# i686-w64-mingw32 and so on (cmake/BuildRecord.cmake asks the compiler).
set(STEPHENSEN_PACKAGE_TARGET "${STEPHENSEN_COMPILER_TARGET}" CACHE STRING
  "Target name in package file names, such as x86_64-linux-gnu")
set(STEPHENSEN_MAINTAINER "The stephensen developers <stephensen-developers@users.noreply.invalid>"
  CACHE STRING "Package maintainer")
# How a static Linux program's notices give the source of the LGPL libraries it holds:
# `beside`, as files published beside the packages (scripts/release puts Debian's source
# packages of the exact versions into dist/); or `offer`, a written offer to the maintainer,
# for a publisher who does not publish those files, which needs an address that answers.
set(STEPHENSEN_LGPL_SOURCES beside CACHE STRING
  "Source of the LGPL libraries a static program holds: beside (published with the packages) or offer")
set_property(CACHE STEPHENSEN_LGPL_SOURCES PROPERTY STRINGS beside offer)
if(NOT STEPHENSEN_LGPL_SOURCES MATCHES "^(beside|offer)$")
  message(FATAL_ERROR "STEPHENSEN_LGPL_SOURCES must be beside or offer, not "
    "'${STEPHENSEN_LGPL_SOURCES}'")
endif()
# The names reserved so that they never answer (RFC 2606 and RFC 6761): example.com, .net and
# .org, and every name under .example, .invalid, .localhost and .test, in any case.
string(TOLOWER "${STEPHENSEN_MAINTAINER}" _maintainer)
if(STEPHENSEN_LGPL_SOURCES STREQUAL "offer" AND
   (NOT _maintainer MATCHES "<[^<>@ ]+@[^<>@ ]+[.][a-z]+>$" OR
    _maintainer MATCHES "[@.]example[.](com|net|org)>$" OR
    _maintainer MATCHES "[.](invalid|example|test|localhost)>$"))
  message(FATAL_ERROR "STEPHENSEN_LGPL_SOURCES=offer makes a written offer of the LGPL "
    "libraries' source to the maintainer, so STEPHENSEN_MAINTAINER must be \"Name <address>\" "
    "with an address that answers, not '${STEPHENSEN_MAINTAINER}'")
endif()
# A written offer covers a download only under the LGPL-2.1 (glibc). MPFR and GMP, which an
# emulated static program holds, are under the LGPL-3, whose offer (GPLv3 section 6(b)) covers
# a physical product alone: a download must offer their source from the same place (6(d)).
if(STEPHENSEN_LGPL_SOURCES STREQUAL "offer" AND STEPHENSEN_LINK_STATICALLY AND
   STEPHENSEN_BACKEND STREQUAL "emulated")
  message(FATAL_ERROR "STEPHENSEN_LGPL_SOURCES=offer cannot cover this program: it holds MPFR "
    "and GMP, under the LGPL-3, whose source must be published beside a download "
    "(STEPHENSEN_LGPL_SOURCES=beside)")
endif()
# What changes the packages' bytes besides the source and the tools goes into the build record,
# so that the release can be made again from it.
file(APPEND ${PROJECT_BINARY_DIR}/build-record.txt
  "Maintainer: ${STEPHENSEN_MAINTAINER}\n"
  "LGPL-Source-Form: ${STEPHENSEN_LGPL_SOURCES}\n")

# Four install components. `program`: the program and its documents. `manual`: the manual
# page as it is, for a plain install and the archives. `licenses`: the licence texts, for the
# same. `debian`: what a .deb carries in place of the last two, the manual page and changelog
# compressed, the copyright file and the lintian overrides. A plain `cmake --install`
# installs the first three; a .deb is always made from `program` and `debian`
# (cmake/PackagingPerGenerator.cmake), whatever the options.
# STEPHENSEN_DEBIAN_LAYOUT makes a plain install take the Debian layout too.
option(STEPHENSEN_DEBIAN_LAYOUT "cmake --install lays the files out as a .deb does" OFF)

set(_packaging ${PROJECT_BINARY_DIR}/packaging)
# The notices describe a static program; one linked dynamically says so instead, where they
# speak of the copy inside the program.
file(READ ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES _notices)
if(NOT STEPHENSEN_LINK_STATICALLY)
  set(_static_texts
    "The stephensen program is linked statically: the executable carries its own\ncopy of the libraries below, and which of them depends on the platform it was\nbuilt for. Everything else in it is this project's own code, under the MIT\nlicence in LICENSE. The copy of this file in a package ends with the exact\nversions that its program holds, where their source is, and how to have the\nsource of the LGPL libraries among them."
    "The GNU Lesser General Public License lets you replace the copy of glibc, MPFR\nor GMP inside the program with a version of your own. The complete source of")
  set(_dynamic_texts
    "This build of the stephensen program is linked dynamically: it uses the\nsystem's shared copies of the libraries below when it runs, and carries only\nwhat their headers compile into it. Everything else in it is this project's\nown code, under the MIT licence in LICENSE. The copy of this file in a package\nends with the exact versions that its program was built against, and where\ntheir source is."
    "This build uses the system's shared glibc, and MPFR and GMP where it links\nthem: installing another version of them replaces what it uses. The\ncomplete source of")
  foreach(_static _dynamic IN ZIP_LISTS _static_texts _dynamic_texts)
    string(FIND "${_notices}" "${_static}" _at)
    if(_at LESS 0)
      message(FATAL_ERROR "THIRD-PARTY-NOTICES no longer reads as cmake/Packaging.cmake expects")
    endif()
    string(REPLACE "${_static}" "${_dynamic}" _notices "${_notices}")
  endforeach()
endif()
# Then what this build's program holds, in the exact versions its build record names, and
# how the source of an LGPL library among them is had.
string(APPEND _notices "\n\n" "This package's program\n" "----------------------\n")
if(STEPHENSEN_LINK_STATICALLY)
  string(APPEND _notices "The program in this package (${STEPHENSEN_COMPILER_TARGET}) holds these exact\n"
    "versions of the libraries above:\n")
else()
  string(APPEND _notices "The program in this package (${STEPHENSEN_COMPILER_TARGET}) was built against\n"
    "these exact versions of the libraries above:\n")
endif()
set(_lgpl_libraries "")
set(_lgpl_files "")
set(_built_using "")
foreach(_entry IN LISTS STEPHENSEN_RECORDED_LIBRARIES)
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _name)
  list(GET _entry 1 _version)
  list(GET _entry 2 _package)
  list(GET _entry 3 _package_version)
  list(GET _entry 4 _source)
  list(GET _entry 5 _source_version)
  list(GET _entry 6 _scripts)
  list(GET _entry 7 _scripts_version)
  string(APPEND _notices "\n- ${_name} ${_version}\n")
  if(_package)
    string(APPEND _notices "  Debian package: ${_package} ${_package_version}\n"
      "  Its source: Debian's source package ${_source}, version ${_source_version}\n")
  else()
    string(APPEND _notices "  From no package that a package manager knows here: its source is\n"
      "  the library's own release of that version.\n")
  endif()
  if(_name MATCHES "^(glibc|MPFR|GMP)$")
    list(APPEND _lgpl_libraries ${_name})
    # Debian's file name leaves out the epoch: gmp 2:6.2.1+dfsg1-1.1 is gmp_6.2.1+dfsg1-1.1.dsc.
    string(REGEX REPLACE "^[0-9]+:" "" _file_version "${_source_version}")
    string(APPEND _lgpl_files "  ${_source}_${_file_version}.dsc\n")
    # Compiled by another package's build scripts, which the LGPL counts as part of the
    # library's complete source ("the scripts used to control compilation").
    if(_scripts)
      string(APPEND _notices "  Compiled by the build scripts of Debian's source package\n"
        "  ${_scripts}, version ${_scripts_version}, which are part of its complete source\n")
      string(REGEX REPLACE "^[0-9]+:" "" _file_version "${_scripts_version}")
      string(APPEND _lgpl_files "  ${_scripts}_${_file_version}.dsc\n")
    endif()
    # Debian Policy's Built-Using: the exact source packages whose code a static program holds,
    # and those whose build scripts compiled it, which the notices name as part of its source.
    if(STEPHENSEN_LINK_STATICALLY AND _source)
      list(APPEND _built_using "${_source} (= ${_source_version})")
      if(_scripts)
        list(APPEND _built_using "${_scripts} (= ${_scripts_version})")
      endif()
    endif()
  endif()
endforeach()
list(JOIN _lgpl_libraries ", " _lgpl_names)
if(STEPHENSEN_LINK_STATICALLY AND _lgpl_libraries AND STEPHENSEN_LGPL_SOURCES STREQUAL "beside")
  string(APPEND _notices "\n"
    "The source of the LGPL libraries\n"
    "--------------------------------\n"
    "${_lgpl_names}: the GNU Lesser General Public License asks that the complete\n"
    "corresponding source of such a library come with a program that holds it. It\n"
    "is published beside this package, from the same place and at no charge:\n"
    "Debian's source package of each version named above, that is\n${_lgpl_files}"
    "with the tarballs each .dsc file names. The program's own source, for\n"
    "relinking, is stephensen-${PROJECT_VERSION}-source.tar.gz, published there too.\n")
elseif(STEPHENSEN_LINK_STATICALLY AND _lgpl_libraries)
  string(APPEND _notices "\n"
    "The source of the LGPL libraries: a written offer\n"
    "-------------------------------------------------\n"
    "${_lgpl_names}: the GNU Lesser General Public License asks that the source of\n"
    "such a library come with a program that holds it, or be offered in writing.\n"
    "This package makes the offer. For three years after the last time we\n"
    "distribute this package, anyone who has it may ask the maintainer,\n"
    "${STEPHENSEN_MAINTAINER},\n"
    "for the complete corresponding source of each of these libraries in the exact\n"
    "version named above, and will have it, on a medium or for download, for no\n"
    "more than what making and sending it costs. That source is the Debian source\n"
    "package of the version named, which Debian's archive (for earlier versions,\n"
    "its snapshot archive) keeps for anyone. The program's own source, for\n"
    "relinking, is stephensen-${PROJECT_VERSION}-source.tar.gz (above).\n")
else()
  string(APPEND _notices "\n"
    "None of these libraries asks for its source to come with this program.\n")
endif()
file(WRITE ${_packaging}/THIRD-PARTY-NOTICES "${_notices}")
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${_packaging}/THIRD-PARTY-NOTICES DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# What the README links to, in the same place relative to it.
set(_linked_files platforms.md development.md ci-and-benchmarks.md release.md outcomes.svg stephensen.1)
list(TRANSFORM _linked_files PREPEND ${PROJECT_SOURCE_DIR}/doc/)
install(FILES ${_linked_files} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc COMPONENT program)

# Only Debian has /usr/share/common-licenses: every archive, and a plain install, carries the
# licence texts of what its program holds, as THIRD-PARTY-NOTICES lists them, in licenses/.
# The .deb keeps Debian's way, its copyright file.
set(_license_texts GPL-3.txt GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt)  # libstdc++ and libgcc
if(WIN32)
  list(APPEND _license_texts mingw-w64.txt)
elseif(STEPHENSEN_LINK_STATICALLY)
  list(APPEND _license_texts LGPL-2.1.txt glibc.txt)
  if(STEPHENSEN_BACKEND STREQUAL "emulated")
    # MPFR; GMP; and Debian's records of each, as glibc.txt is glibc's.
    list(APPEND _license_texts LGPL-3.txt GPL-2.txt mpfr.txt gmp.txt)
  endif()
endif()
list(TRANSFORM _license_texts PREPEND ${PROJECT_SOURCE_DIR}/packaging/licenses/)
if(STEPHENSEN_DEBIAN_LAYOUT)
  set(_licenses_install EXCLUDE_FROM_ALL)
endif()
install(FILES ${_license_texts} DESTINATION ${CMAKE_INSTALL_DOCDIR}/licenses COMPONENT licenses
  ${_licenses_install})

# Windows has no man: the zip carries the manual page as HTML, beside the program. mandoc
# writes the same bytes from the same page (its date is the page's own). Only the zip needs
# it: without mandoc the program configures and builds, and packaging says what is missing.
if(WIN32)
  find_program(MANDOC mandoc)
  if(NOT MANDOC)
    message(STATUS "mandoc not found: no HTML manual, and no zip (cpack says so)")
  endif()
  set(CPACK_STEPHENSEN_MANDOC "${MANDOC}")
endif()
if(WIN32 AND MANDOC)
  add_custom_command(OUTPUT ${_packaging}/stephensen.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_packaging}
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${MANDOC} -DPAGE=${PROJECT_SOURCE_DIR}/doc/stephensen.1
      -DOUTPUT=${_packaging}/stephensen.html -P ${PROJECT_SOURCE_DIR}/cmake/ManualHtml.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/stephensen.1 ${PROJECT_SOURCE_DIR}/cmake/ManualHtml.cmake
    VERBATIM)
  add_custom_target(manual_html ALL DEPENDS ${_packaging}/stephensen.html)
  install(FILES ${_packaging}/stephensen.html DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT manual)
endif()

if(NOT WIN32)
  if(STEPHENSEN_DEBIAN_LAYOUT)
    set(_plain_only EXCLUDE_FROM_ALL)
    set(_debian_only "")
  else()
    set(_plain_only "")
    set(_debian_only EXCLUDE_FROM_ALL)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/doc/stephensen.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT manual ${_plain_only})

  # The changelog's trailer names the packages' maintainer, the one given.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/changelog _changelog)
  string(REGEX REPLACE "\n -- [^\n]*>  " "\n -- ${STEPHENSEN_MAINTAINER}  " _changelog "${_changelog}")
  file(WRITE ${_packaging}/changelog.new "${_changelog}")
  configure_file(${_packaging}/changelog.new ${_packaging}/changelog COPYONLY)
  # gzip -n keeps the file name and time out of the header, so the result is reproducible.
  add_custom_command(OUTPUT ${_packaging}/stephensen.1.gz ${_packaging}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_packaging}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/doc/stephensen.1 > ${_packaging}/stephensen.1.gz
    COMMAND gzip -9n -c ${_packaging}/changelog > ${_packaging}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/stephensen.1 ${_packaging}/changelog
    VERBATIM)
  add_custom_target(packaging_files ALL DEPENDS ${_packaging}/stephensen.1.gz ${_packaging}/changelog.gz)
  # Debian's copyright file: the project's licence, the notices, then every text of what the
  # program holds that /usr/share/common-licenses (base-files, on every Debian system) does
  # not: the GCC Runtime Library Exception, and Debian's records of glibc, MPFR and GMP.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE _license)
  set(_copyright "stephensen\n\n${_license}\n\n${_notices}")
  foreach(_text IN LISTS _license_texts)
    get_filename_component(_name ${_text} NAME)
    if(NOT _name MATCHES "^L?GPL-")
      file(READ ${_text} _text_content)
      string(APPEND _copyright "\n\n${_name}\n\n${_text_content}")
    endif()
  endforeach()
  file(WRITE ${_packaging}/copyright "${_copyright}")
  install(FILES ${_packaging}/stephensen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT debian ${_debian_only})
  install(FILES ${_packaging}/changelog.gz ${_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT debian ${_debian_only})
  # Only a static program needs lintian's leave to be one, and one that holds GMP leave to
  # hold it.
  if(STEPHENSEN_LINK_STATICALLY)
    file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides _overrides)
    if(STEPHENSEN_BACKEND STREQUAL "emulated")
      file(READ ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides-emulated _emulated)
      string(APPEND _overrides "${_emulated}")
    endif()
    file(WRITE ${_packaging}/lintian-overrides "${_overrides}")
    install(FILES ${_packaging}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME stephensen
      COMPONENT debian ${_debian_only})
  endif()
endif()

set(CPACK_PACKAGE_NAME stephensen)
set(CPACK_PACKAGE_VENDOR "The stephensen developers")
set(CPACK_PACKAGE_CONTACT "${STEPHENSEN_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "root of x^3 + x^2 - 5 by Steffensen's method in x87 arithmetic")
# One paragraph, in lines short enough for an 80-column terminal.
set(CPACK_PACKAGE_DESCRIPTION [[stephensen prompts for a first guess, reads one number and finds the real
root of x^3 + x^2 - 5 = 0 as the fixed point of g(x) = sqrt(5 / (x + 1)) by
Steffensen's method, then writes the root and the residual. Every
intermediate result is held in the x87's 80-bit extended format, emulated
bit for bit where there is no x87, so the answers are the same on every
platform.]])
if(STEPHENSEN_HAVE_X87 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Doubles go through SSE2 (src/CMakeLists.txt), above Debian i386's baseline: the .deb
  # pre-depends on sse2-support, which refuses to install on a processor without it.
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nOn 32-bit x86 it needs a processor with SSE2, which any x86 from\n"
    "about 2003 on has.")
  set(CPACK_DEBIAN_PACKAGE_PREDEPENDS sse2-support)
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME stephensen-${PROJECT_VERSION}-${STEPHENSEN_PACKAGE_TARGET})
# The packaged program is the tested one, byte for byte: nothing is stripped here.
set(CPACK_STRIP_FILES OFF)
# The source package, stephensen-<version>-source.tar.gz (the package_source target): the
# committed files alone, staged with git archive (cmake/PackagingPerGenerator.cmake), sorted
# and dated as the other archives are. Outside a git checkout (an unpacked source package),
# the source folder without its builds (build/, and this build's folder whatever its name) and
# dist/.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME stephensen-${PROJECT_VERSION}-source)
# The patterns are written into CPack's configuration file, where a backslash would need
# escaping twice: special characters are matched as one-character classes instead.
string(REGEX REPLACE "([.+*?()^$|])" "[\\1]" _source_pattern "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "([.+*?()^$|])" "[\\1]" _binary_pattern "${PROJECT_BINARY_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "^${_source_pattern}/build/" "^${_source_pattern}/dist/"
  "^${_binary_pattern}/")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STEPHENSEN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A dynamic program depends on the shared libraries it uses, as dpkg-shlibdeps finds them.
if(NOT STEPHENSEN_LINK_STATICALLY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
# CPack (3.25) writes no Built-Using field of its own: it follows the Source field, which
# CPack writes as given, on a line of its own.
if(_built_using)
  list(REMOVE_DUPLICATES _built_using)
  list(JOIN _built_using ", " _built_using)
  set(CPACK_DEBIAN_PACKAGE_SOURCE "stephensen\nBuilt-Using: ${_built_using}")
endif()
# Debian's names for the targets' architectures.
set(_debian_architectures x86_64=amd64 AMD64=amd64 aarch64=arm64 i686=i386 i386=i386
  s390x=s390x ppc64le=ppc64el)
foreach(_pair IN LISTS _debian_architectures)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _processor)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL _processor)
    list(GET _pair 1 CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  endif()
endforeach()
# Read by CPack: where the sources are, for the time of the last commit.
set(CPACK_STEPHENSEN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# A .deb installs under /usr and takes the Debian components; the archives keep the paths
# relative to their top folder. Archive times come from SOURCE_DATE_EPOCH, else the last commit.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/PackagingPerGenerator.cmake)

set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackagingModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackagingSortArchives.cmake)

include(CPack)
