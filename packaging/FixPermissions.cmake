# CPack pre-build script: the staging tree gets 0755 directories whatever the umask of the
# person building the package (install only asks mkdir for 0755, and the umask can take more
# away). Files already carry their modes from the install rules.
file(GLOB_RECURSE dln7w_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS dln7w_dirs)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
