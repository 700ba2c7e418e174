# Run by CPack once it has staged what a package holds, before it writes the package: the
# modes a package has, whatever the builder's umask, which CPack's own folders and a copied
# tree take (under umask 027 every folder would be drwxr-x---, and an installed
# /usr/share/doc/stephensen unreadable to other users): folders and programs 0755, other files
# 0644. Read and search for all, written by the owner alone, executable where it was for
# anyone.
execute_process(COMMAND chmod -R u=rwX,go=rX ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
  COMMAND_ERROR_IS_FATAL ANY)
