# Holds every folder's includes to the layer table of TavelinLayers.cmake: an include of a
# layer's folder that the including folder's row does not name fails, and so does a folder
# of src/ that has no row, a layer above the platform including a header that is for the
# host programs alone, or a source of such a layer (not its tests) including the C++
# runtime's threads, locks or conditions.
#   cmake -DTAVELIN_SOURCE_DIR=<project folder> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TavelinLayers.cmake)
if(NOT IS_DIRECTORY "${TAVELIN_SOURCE_DIR}/src")
  message(FATAL_ERROR "TAVELIN_SOURCE_DIR (${TAVELIN_SOURCE_DIR}) holds no src/")
endif()

set(faults)
set(checked 0)

# Checks the includes of every source under `folder` (a path from the project folder)
# against `allowed`, the layers it may include besides `own`, and `headers`, single headers
# it may include from other layers.
function(check_folder folder own allowed headers)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       ${TAVELIN_SOURCE_DIR}/${folder}/*.h ${TAVELIN_SOURCE_DIR}/${folder}/*.hpp
       ${TAVELIN_SOURCE_DIR}/${folder}/*.c ${TAVELIN_SOURCE_DIR}/${folder}/*.cpp
       ${TAVELIN_SOURCE_DIR}/${folder}/*.inc)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<](([A-Za-z0-9_]+)/[^\">]*).*"
             "\\2;\\1" parts "${line}")
      list(GET parts 0 first)
      list(GET parts 1 header)
      # Only a layer's folder is the table's business ("support/", "CLI/", "sys/" are not).
      if(NOT first IN_LIST TAVELIN_LAYERS AND NOT IS_DIRECTORY ${TAVELIN_SOURCE_DIR}/src/${first})
        continue()
      endif()
      math(EXPR checked "${checked} + 1")
      file(RELATIVE_PATH where ${TAVELIN_SOURCE_DIR} ${source})
      string(STRIP "${line}" line)
      if(NOT first STREQUAL own AND NOT first IN_LIST allowed AND NOT header IN_LIST headers)
        list(APPEND faults "${where}: ${line}: ${folder} may include only ${own} ${allowed} ${headers}")
      elseif(header IN_LIST TAVELIN_HOST_ONLY_HEADERS AND folder MATCHES "^src/"
             AND NOT first STREQUAL own)
        list(APPEND faults "${where}: ${line}: for the host programs and the tests alone")
      endif()
    endforeach()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
  set(checked ${checked} PARENT_SCOPE)
endfunction()

# The library starts threads and waits between them through the platform layer alone
# (platform::Thread, platform::Monitor): above it, no source but a test includes the C++
# runtime's own threads, locks or conditions.
function(check_own_threads folder)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       ${TAVELIN_SOURCE_DIR}/${folder}/*.h ${TAVELIN_SOURCE_DIR}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cpp$")
      continue()
    endif()
    file(STRINGS ${source} includes
         REGEX "^[ \t]*#[ \t]*include[ \t]*<(thread|mutex|shared_mutex|condition_variable)>")
    foreach(line IN LISTS includes)
      file(RELATIVE_PATH where ${TAVELIN_SOURCE_DIR} ${source})
      string(STRIP "${line}" line)
      list(APPEND faults "${where}: ${line}: threads and locks come from the platform layer")
    endforeach()
  endforeach()
  set(faults ${faults} PARENT_SCOPE)
endfunction()

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${TAVELIN_SOURCE_DIR}/src
     ${TAVELIN_SOURCE_DIR}/src/*)
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${TAVELIN_SOURCE_DIR}/src/${folder} AND NOT folder IN_LIST TAVELIN_LAYERS)
    list(APPEND faults "src/${folder}: a folder with no row in the layer table")
  endif()
endforeach()

set(present)
foreach(layer IN LISTS TAVELIN_LAYERS)
  if(IS_DIRECTORY ${TAVELIN_SOURCE_DIR}/src/${layer})
    check_folder(src/${layer} ${layer} "${TAVELIN_LAYER_SEES_${layer}}" "")
    if(NOT layer STREQUAL "platform")
      check_own_threads(src/${layer})
    endif()
    list(APPEND present ${layer})
  endif()
endforeach()
check_folder(tools "" "${TAVELIN_TOOLS_SEE}" "${TAVELIN_TOOLS_SEE_HEADERS}")

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the layer table:\n${text}")
endif()
list(JOIN present " " present)
message(STATUS "layers: ${checked} includes of layers in src/ (${present}) and tools/, all as the table allows")
