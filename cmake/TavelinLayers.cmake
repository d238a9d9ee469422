# The layers of the system, lowest first. Each is one static library; a layer links only
# the layers below it and sees only their headers, so an include of a higher layer fails to
# compile and a call into one fails to link.
#
#   module      the operation bodies and their shared steps, the entry check, start-up;
#               entry points in the shared library
#   content     the content cipher whole and in pieces, the content paths (sealing,
#               reading a container), the key container steps
#   log         the log channel to the output library and every line of the system
#   crypto      key device link, MD5, file fingerprint, the cipher's known-answer probe
#   config      cer.ini and the enterprise profiles
#   format      container layout, reader, writer, checksum (no OS calls)
#   platform    the one layer that talks to the OS
#   text        Unicode conversions by hand, shared with the stand-ins and the tests
#   interfaces  the foreign libraries' interfaces, shared with the stand-ins
#
# A layer's headers are reached as "<folder>/<file>.h" from src/. Each layer gets a folder
# in the build tree holding links to the source folders it may see, and that folder is its
# include path instead of src/ itself.
set(TAVELIN_LAYER_FOLDERS_interfaces interfaces)
set(TAVELIN_LAYER_FOLDERS_text text)
set(TAVELIN_LAYER_FOLDERS_platform platform text)
set(TAVELIN_LAYER_FOLDERS_format format)
set(TAVELIN_LAYER_FOLDERS_config config platform text)
set(TAVELIN_LAYER_FOLDERS_crypto crypto interfaces platform text)
set(TAVELIN_LAYER_FOLDERS_log log interfaces platform text)
set(TAVELIN_LAYER_FOLDERS_content content log crypto config format interfaces platform text)
set(TAVELIN_LAYER_FOLDERS_module module content log crypto config format interfaces platform
    text)

# Gives `target` the headers of `layer` and of the layers below it (INTERFACE for a library
# without sources, PUBLIC otherwise).
function(tavelin_layer_headers target layer)
  if(NOT DEFINED TAVELIN_LAYER_FOLDERS_${layer})
    message(FATAL_ERROR "no layer named ${layer}")
  endif()
  set(view ${CMAKE_BINARY_DIR}/layer_headers/${layer})
  foreach(folder IN LISTS TAVELIN_LAYER_FOLDERS_${layer})
    if(NOT EXISTS ${view}/${folder})
      file(MAKE_DIRECTORY ${view})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${view})
  else()
    target_include_directories(${target} PUBLIC ${view})
  endif()
endfunction()
