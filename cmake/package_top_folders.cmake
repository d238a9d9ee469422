# Run by cpack after it has made the archives (CPACK_POST_BUILD_SCRIPTS). CPack gives every
# component's archive the same top folder, the product's package name, so the product and
# the development kit would unpack into one folder. Each archive whose name is not that
# one is made again with its own name as its top folder (tavelin-devkit-<v>-<platform>/),
# its files and their modes unchanged.
if(NOT IS_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}")
  message(FATAL_ERROR "cpack gave no staging folder (CPACK_TOPLEVEL_DIRECTORY)")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(archive ${package} NAME)
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${archive})
  if(top STREQUAL CPACK_PACKAGE_FILE_NAME)
    continue()
  endif()
  set(work ${CPACK_TOPLEVEL_DIRECTORY}/retop-${top})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${work}/${CPACK_PACKAGE_FILE_NAME} ${work}/${top})
  if(archive MATCHES "\\.zip$")
    set(flags cf)
    set(format --format=zip)
  else()
    set(flags cfz)
    set(format --format=gnutar)
  endif()
  file(REMOVE ${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${flags} ${package} ${format} ${top}
                  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
