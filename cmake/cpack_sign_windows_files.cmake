# CPack's step between staging the files and archiving them (CPACK_PRE_BUILD_SCRIPTS of the
# Windows build). Given `cpack -D TAVELIN_SIGN_PFX=FILE`, every program and library staged
# for the packages is signed (sign_windows_files.sh, the password in TAVELIN_SIGN_PASSWORD),
# so each archive is written once, from signed files; a failure makes no package at all.
# Without TAVELIN_SIGN_PFX the packages stay unsigned.
if("${TAVELIN_SIGN_PFX}" STREQUAL "")
  return()
endif()
execute_process(
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sign_windows_files.sh ${CPACK_TEMPORARY_DIRECTORY}
          ${TAVELIN_SIGN_PFX}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Windows files could not be signed: no package is made")
endif()
