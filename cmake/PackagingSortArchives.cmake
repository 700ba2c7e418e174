# Run by CPack after it has written the packages. CPack orders archive members as the file
# system lists them, which differs between file systems; a .tar.gz or .zip is rewritten here
# with its members sorted by name, owned by root, dated SOURCE_DATE_EPOCH, and with the modes
# a package has whatever the builder's umask (folders and programs 0755, other files 0644),
# which the extraction below would otherwise pass on too (a .deb is already written sorted,
# its folders made with the modes cmake/Packaging.cmake names). gzip -n leaves the name and
# time out of the gzip header.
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
