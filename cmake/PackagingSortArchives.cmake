# Run by CPack after it has written the packages. CPack orders archive members as the file
# system lists them, which differs between file systems; a .tar.gz or .zip is rewritten here
# with its members sorted by name, owned by root, dated SOURCE_DATE_EPOCH, and with the modes
# a package has whatever the builder's umask (folders and programs 0755, other files 0644),
# which the extraction below would otherwise pass on too (a .deb is already written sorted,
# what it holds given those modes by cmake/PackagingModes.cmake, and its own members' modes
# are set first). gzip -n leaves the name and time out of the gzip header.
# A .deb is an ar archive whose members (debian-binary, control.tar.gz, data.tar.gz) CPack
# writes with the modes of its temporary files, which the umask gave: each member's header is
# given the mode 0644 that dpkg-deb writes, in place (its 8 bytes at 40 into the 60-byte
# header; a member's data follows its header, padded to an even length).
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "[.]deb$")
    continue()
  endif()
  file(SIZE ${_package} _size)
  set(_at 8)  # after the archive's magic, "!<arch>\n"
  while(_at LESS _size)
    file(READ ${_package} _header OFFSET ${_at} LIMIT 60)
    string(SUBSTRING "${_header}" 48 10 _member_size)
    string(STRIP "${_member_size}" _member_size)
    if(NOT _member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${_package}: no ar member header at ${_at}")
    endif()
    math(EXPR _mode_at "${_at} + 40")
    execute_process(COMMAND printf "%-8s" 100644
      COMMAND dd of=${_package} bs=1 seek=${_mode_at} conv=notrunc
      ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR _at "${_at} + 60 + ${_member_size} + ${_member_size} % 2")
  endwhile()
endforeach()

if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()
set(_epoch $ENV{SOURCE_DATE_EPOCH})

# GNU tar sorts a tar's members (--sort=name) and GNU touch dates a zip's (-d @SECONDS); other
# systems' tar and touch cannot. Each is found as gtar or gtouch (as Homebrew names them), or
# as tar or touch where that is the GNU one.
function(find_gnu_tool variable gnu_name name package)
  find_program(${variable} NAMES ${gnu_name} ${name})
  execute_process(COMMAND ${${variable}} --version OUTPUT_VARIABLE _version ERROR_QUIET)
  if(NOT _version MATCHES "GNU")
    message(FATAL_ERROR "The packages are rewritten with GNU ${name}, and '${${variable}}' is not "
      "it: install ${package} (found as ${gnu_name} or ${name}), or make the packages without a "
      "time (SOURCE_DATE_EPOCH unset, outside a git checkout, with no SOURCE_DATE_EPOCH file "
      "in the source folder).")
  endif()
endfunction()
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.(tar\\.gz|zip)$")
    continue()
  endif()
  set(_work ${_package}.sorting)
  file(REMOVE_RECURSE ${_work})
  file(MAKE_DIRECTORY ${_work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${_package} WORKING_DIRECTORY ${_work}
    COMMAND_ERROR_IS_FATAL ANY)
  # Read and search for all, written by the owner alone; executable where it was for anyone.
  execute_process(COMMAND chmod -R u=rwX,go=rX . WORKING_DIRECTORY ${_work}
    COMMAND_ERROR_IS_FATAL ANY)
  if(_package MATCHES "\\.tar\\.gz$")
    find_gnu_tool(_tar gtar tar "GNU tar")
    file(GLOB _top RELATIVE ${_work} ${_work}/*)
    execute_process(
      COMMAND ${_tar} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${_epoch}
        --format=gnu -cf - ${_top}
      COMMAND gzip -9n
      WORKING_DIRECTORY ${_work} OUTPUT_FILE ${_package} COMMAND_ERROR_IS_FATAL ANY)
  else()
    # Info-ZIP with -X leaves out the extra fields that would record each file's owner and
    # its access and change times; the members are named in sorted order, without folder
    # entries (-D), and a zip stores local times, so the time zone is fixed.
    file(GLOB_RECURSE _files RELATIVE ${_work} ${_work}/*)
    list(SORT _files)
    list(JOIN _files "\n" _list)
    file(WRITE ${_work}.list "${_list}\n")
    file(REMOVE ${_package})
    find_gnu_tool(_touch gtouch touch "GNU coreutils")
    execute_process(COMMAND ${_touch} -h -d @${_epoch} ${_files}
      WORKING_DIRECTORY ${_work} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -D -q -9 ${_package} -@
      WORKING_DIRECTORY ${_work} INPUT_FILE ${_work}.list COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${_work}.list)
  endif()
  file(REMOVE_RECURSE ${_work})
endforeach()
