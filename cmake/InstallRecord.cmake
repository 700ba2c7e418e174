# Included before any install rule. An install records what it put in place in
# installed-files.txt, in the project's own documents folder of the tree it installs into:
# every file, and every folder it had to make, relative to the prefix so that the record
# holds with DESTDIR too. A second install into the same tree adds to the record rather than
# replacing it. (CMake's install_manifest.txt is overwritten by each install and leaves
# DESTDIR out.) The rules are in no component that a package takes.
#
# The uninstall reads that record (uninstall.cmake, written into the build folder):
#   cmake -P BUILD/uninstall.cmake                         the prefix the build was configured with
#   cmake -D PREFIX=/some/prefix -P BUILD/uninstall.cmake  another
# with DESTDIR in the environment as the install had it; or `cmake --build BUILD --target
# uninstall`. It removes the recorded files, then the recorded folders, the documents folder
# and the folders below it, each where it is left empty; no folder that was there before.

# The folders an install may make: those of its rules, every one named here (the CI's check of
# the uninstall finds one that is missing). Which of them, and of the folders above them, are
# already there is looked at before the first file goes in; those the install made are
# recorded with the files, ending in "/", and removed by the uninstall where they are empty.
set(_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DOCDIR}/doc
  ${CMAKE_INSTALL_DOCDIR}/licenses ${CMAKE_INSTALL_MANDIR}/man1
  ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
install(CODE "set(_stephensen_docdir [[${CMAKE_INSTALL_DOCDIR}]])
set(_stephensen_folders [[${_install_folders}]])" COMPONENT install_record)
install(CODE [[
set(_stephensen_missing_folders "")
foreach(_folder IN LISTS _stephensen_folders)
  cmake_path(NORMAL_PATH _folder)
  while(NOT IS_ABSOLUTE "${_folder}" AND NOT _folder STREQUAL "." AND NOT _folder STREQUAL "")
    if(NOT EXISTS "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_folder}")
      list(APPEND _stephensen_missing_folders "${_folder}")
    endif()
    cmake_path(GET _folder PARENT_PATH _folder)
  endwhile()
endforeach()
]] COMPONENT install_record)

# The record itself, after every other install rule of the project.
function(_stephensen_record_install)
  install(CODE [[
  if(IS_ABSOLUTE "${_stephensen_docdir}")
    set(_record "$ENV{DESTDIR}${_stephensen_docdir}/installed-files.txt")
  else()
    set(_record "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_stephensen_docdir}/installed-files.txt")
  endif()
  cmake_path(NORMAL_PATH _record)
  set(_installed "")
  if(EXISTS "${_record}")
    file(STRINGS "${_record}" _installed)
  endif()
  foreach(_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES ITEMS "${CMAKE_INSTALL_PREFIX}/${_stephensen_docdir}/installed-files.txt")
    cmake_path(NORMAL_PATH _file)
    cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${_file}" NORMALIZE _inside)
    if(_inside)
      cmake_path(RELATIVE_PATH _file BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
    endif()
    list(APPEND _installed "${_file}")
  endforeach()
  foreach(_folder IN LISTS _stephensen_missing_folders)
    if(IS_DIRECTORY "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_folder}")
      list(APPEND _installed "${_folder}/")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _installed)
  list(SORT _installed)
  list(JOIN _installed "\n" _text)
  message(STATUS "Recording: ${_record}")
  file(WRITE "${_record}" "${_text}\n")
  ]] COMPONENT install_record)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _stephensen_record_install)

configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_BINARY_DIR}/uninstall.cmake
  COMMENT "Removing what an install recorded in ${CMAKE_INSTALL_PREFIX}" VERBATIM)
