# Read by CPack once per generator.

# The source folder as git sees it: a work tree of its own, not a folder inside another
# project's checkout (an unpacked source package in someone's home under git).
set(_in_git_checkout OFF)
execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" rev-parse --show-toplevel
  OUTPUT_VARIABLE _top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _git ERROR_QUIET)
if(_git EQUAL 0)
  file(REAL_PATH "${_top}" _top)
  file(REAL_PATH "${CPACK_STEPHENSEN_SOURCE_DIR}" _source)
  if(_top STREQUAL _source)
    set(_in_git_checkout ON)
  endif()
endif()

# Archive member times: SOURCE_DATE_EPOCH where it is set; else, in a git checkout, the time
# of the last commit; else the time the source package records of that commit in its
# SOURCE_DATE_EPOCH file. So two builds of one commit give the same packages, and the source
# package, unpacked anywhere and made again, gives itself byte for byte.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  if(_in_git_checkout)
    execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE _date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  elseif(EXISTS "${CPACK_STEPHENSEN_SOURCE_DIR}/SOURCE_DATE_EPOCH")
    file(STRINGS "${CPACK_STEPHENSEN_SOURCE_DIR}/SOURCE_DATE_EPOCH" _date LIMIT_COUNT 1)
  endif()
  if(_date MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_date}")
  endif()
endif()

if(CPACK_INSTALL_CMAKE_PROJECTS STREQUAL "")
  # The source package. In a git checkout it holds the committed files alone, as git archive
  # gives them: nothing untracked or ignored, and it is refused where a committed file has
  # changed since the last commit; and its own
  # time, in SOURCE_DATE_EPOCH at its top, for when it is made again from itself.
  if(_in_git_checkout)
    # The committed files are the program's source only where the program was built from
    # them: a tree with changes to them would give packages of one program and the source of
    # another, which the notices promise for relinking. So it is refused, naming the changes.
    execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" status --porcelain
        --untracked-files=no
      OUTPUT_VARIABLE _changed OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "git status in ${CPACK_STEPHENSEN_SOURCE_DIR} failed")
    endif()
    if(NOT _changed STREQUAL "")
      message(FATAL_ERROR "The source package holds the committed files, and these differ "
        "from the last commit:\n${_changed}\nCommit or stash them, and make it again.")
    endif()
    set(_staged ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/committed-source)
    file(REMOVE_RECURSE ${_staged})
    file(MAKE_DIRECTORY ${_staged})
    execute_process(COMMAND git -C "${CPACK_STEPHENSEN_SOURCE_DIR}" archive --format=tar HEAD
      COMMAND tar -xf - -C ${_staged} RESULTS_VARIABLE _archived ERROR_QUIET)
    if(NOT _archived STREQUAL "0;0")
      message(FATAL_ERROR "git archive of ${CPACK_STEPHENSEN_SOURCE_DIR} failed")
    endif()
    file(WRITE ${_staged}/SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}\n")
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

