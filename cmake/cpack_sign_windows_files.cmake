# CPack's step between staging the files and archiving them (CPACK_PRE_BUILD_SCRIPTS of the
# Windows build). Given `cpack -D TAVELIN_SIGN_PFX=FILE -D TAVELIN_SIGN_PASSWORD_FILE=FILE`,
# every program and library staged for the packages is signed (sign_windows_files.sh), with
# an RFC 3161 timestamp when -D TAVELIN_SIGN_TIMESTAMP_URL=URL is given too; so each archive
# is written once, from signed files, and a failure makes no package at all. cpack is given
# the path of the password's file, never the password. Without TAVELIN_SIGN_PFX the packages
# stay unsigned.
if("${TAVELIN_SIGN_PFX}" STREQUAL "")
  return()
endif()
if("${TAVELIN_SIGN_PASSWORD_FILE}" STREQUAL "")
  message(FATAL_ERROR "TAVELIN_SIGN_PFX needs TAVELIN_SIGN_PASSWORD_FILE, the file that holds "
                      "its password: no package is made")
endif()
execute_process(
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sign_windows_files.sh ${CPACK_TEMPORARY_DIRECTORY}
          ${TAVELIN_SIGN_PFX} ${TAVELIN_SIGN_PASSWORD_FILE} ${TAVELIN_SIGN_TIMESTAMP_URL}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Windows files could not be signed: no package is made")
endif()
