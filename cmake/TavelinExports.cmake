# The names each library of an installation exports, one list per library. Every .def file,
# version script and export check of the build is written from these lists.

# The system library's four operations by their __stdcall link names: each takes two
# pointers, 8 bytes of arguments on i686. The DLL exports them undecorated.
set(TAVELIN_OPERATION_EXPORTS
    DataEncrypt_Export@8 DataDecrypt_Export@8 DataEncrypt_Import@8 DataDecrypt_Import@8)
list(TRANSFORM TAVELIN_OPERATION_EXPORTS REPLACE "@[0-9]+$" ""
     OUTPUT_VARIABLE TAVELIN_OPERATION_EXPORT_NAMES)

# The key device's ten cdecl operations (src/interfaces/key_device.h), undecorated.
set(TAVELIN_KEY_DEVICE_EXPORTS
    Sym_Encrypt Sym_Decrypt IPK_GetRandom IPK_Encrypt_Data IPK_Verify_Data
    DevOpen DevVerifyPin DevDecryptData DevSignData DevClose)

# The output library's one export (src/interfaces/output_object.h), plain C.
set(TAVELIN_OUTPUT_LIBRARY_EXPORTS GetOutputObject)

# Writes a module-definition file: LIBRARY `dll`, then one export a line.
function(tavelin_write_def file dll)
  list(JOIN ARGN "\n  " exports)
  file(CONFIGURE OUTPUT ${file}
       CONTENT "LIBRARY ${dll}\nEXPORTS\n  ${exports}\n")
endfunction()

# Writes a GNU version script that keeps the named symbols global and every other local.
function(tavelin_write_version_script file)
  list(JOIN ARGN ";\n    " globals)
  file(CONFIGURE OUTPUT ${file}
       CONTENT "{\n  global:\n    ${globals};\n  local:\n    *;\n};\n")
endfunction()

# Lets a shared library export the named symbols and nothing else: on Windows through a
# .def file (which also turns off the linker's export of every global symbol), elsewhere
# through a version script.
function(tavelin_export_only target dll)
  if(TAVELIN_WINDOWS)
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    tavelin_write_def(${def_file} ${dll} ${ARGN})
    target_sources(${target} PRIVATE ${def_file})
  else()
    set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    tavelin_write_version_script(${map_file} ${ARGN})
    target_link_options(${target} PRIVATE -Wl,--version-script=${map_file})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map_file})
  endif()
endfunction()
