# Read by CPack once per generator.

if(CPACK_INSTALL_CMAKE_PROJECTS STREQUAL "")
  # The source package. In a git checkout it holds the committed files alone, as git archive
  # gives them: nothing untracked, ignored or changed since the last commit.
  set(_staged ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/committed-source)
  file(REMOVE_RECURSE ${_staged})
  file(MAKE_DIRECTORY ${_staged})
  execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" archive --format=tar HEAD
    COMMAND tar -xf - -C ${_staged} RESULTS_VARIABLE _archived ERROR_QUIET)
  if(_archived STREQUAL "0;0")
    # Staged inside the build folder, which the patterns for a plain folder leave out.
    set(CPACK_INSTALLED_DIRECTORIES "${_staged};/")
    set(CPACK_IGNORE_FILES "")
  endif()
else()
  # The build folder of the default "BUILD;stephensen;ALL;/": each package takes its own
  # install components from it instead of all of them.
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 _build)
  if(CPACK_GENERATOR STREQUAL "ZIP" AND NOT CPACK_STEPHENSEN_MANDOC)
    message(FATAL_ERROR "The zip carries the manual as HTML, which mandoc writes, and mandoc "
      "was not found when the build was configured: install mandoc and configure again.")
  endif()
  if(CPACK_GENERATOR STREQUAL "DEB")
    # Debian's layout, whatever the build was configured with.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${_build};stephensen;program;/"
      "${_build};stephensen;debian;/")
  else()
    set(CPACK_INSTALL_CMAKE_PROJECTS "${_build};stephensen;program;/"
      "${_build};stephensen;manual;/" "${_build};stephensen;licenses;/")
  endif()
endif()

# Archive member times: SOURCE_DATE_EPOCH where it is set, else the time of the last commit
# of a git checkout, so that two builds of one commit give the same packages.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE _commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git)
  if(_git EQUAL 0 AND _commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_commit_time}")
  endif()
endif()
