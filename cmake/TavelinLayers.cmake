# The layers of the system, lowest first. The layer in src/<name> is the static library
# tavelin_<name>; its headers are reached as "<name>/<file>.h" from src/.
#
#   interfaces  the foreign libraries' interfaces, shared with the stand-ins
#   text        Unicode conversions by hand, shared with the stand-ins and the tests
#   platform    the one layer that talks to the OS
#   format      container layout, reader, writer, checksum (no OS calls)
#   config      cer.ini and the enterprise profiles
#   crypto      key device link, MD5, file fingerprint, the cipher's known-answer probe
#   log         the log channel and the lines the system writes
#   content     the steps that log: the content cipher, sealing, the container source and
#               the key container steps
#   module      start-up, the operation bodies; entry points in the shared library
#
# The one table of what each layer may include besides its own folder. It says it once for
# two readers: tavelin_layer() links each layer to the layers it may see, and the check
# cmake/check_layers.cmake (the CTest test `layers`) reads the `#include "x/..."` lines of
# each folder and fails on an include of a folder its row does not name. A row whose folder
# does not exist yet is skipped by both.
set(TAVELIN_LAYERS interfaces text platform format config crypto log content module)
set(TAVELIN_LAYER_SEES_interfaces)
set(TAVELIN_LAYER_SEES_text)
set(TAVELIN_LAYER_SEES_platform text)
set(TAVELIN_LAYER_SEES_format)
set(TAVELIN_LAYER_SEES_config platform text)
set(TAVELIN_LAYER_SEES_crypto interfaces platform text)
set(TAVELIN_LAYER_SEES_log interfaces platform text)
set(TAVELIN_LAYER_SEES_content log crypto config format interfaces platform text)
set(TAVELIN_LAYER_SEES_module content log crypto config format interfaces platform text)
# The host programs (tools/) load the system library and never link the module: they see
# the layers below it, except the log layer, whose code writes the system's lines. Of that
# layer they see only the header of the lines' names and texts as shown, which holds no code.
set(TAVELIN_TOOLS_SEE crypto config format interfaces platform text)
set(TAVELIN_TOOLS_SEE_HEADERS log/shown_log_texts.h)
# Headers of a layer for the host programs and the tests alone: no other layer includes them.
set(TAVELIN_HOST_ONLY_HEADERS platform/host_services.h)

# A row may name only layers before its own, so the layers stay an order without circles.
function(tavelin_check_layer_order)
  foreach(layer IN LISTS TAVELIN_LAYERS)
    list(FIND TAVELIN_LAYERS ${layer} layer_at)
    foreach(seen IN LISTS TAVELIN_LAYER_SEES_${layer})
      list(FIND TAVELIN_LAYERS ${seen} seen_at)
      if(seen_at LESS 0 OR NOT seen_at LESS layer_at)
        message(FATAL_ERROR "layer ${layer} may see only layers below it, not ${seen}")
      endif()
    endforeach()
  endforeach()
endfunction()
tavelin_check_layer_order()

# Makes `target` the layer `layer`: it exposes src/ as its include root and links the
# layers its row names (INTERFACE for a library without sources, PUBLIC otherwise).
function(tavelin_layer target layer)
  if(NOT layer IN_LIST TAVELIN_LAYERS)
    message(FATAL_ERROR "no layer named ${layer}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(below IN LISTS TAVELIN_LAYER_SEES_${layer})
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${below})
      target_link_libraries(${target} ${scope} tavelin_${below})
    endif()
  endforeach()
endfunction()
