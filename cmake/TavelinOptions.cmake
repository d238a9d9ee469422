# Compiler settings shared by every target of the project.

# The OS the build is for, as the folders and files that implement it are named: win32 or
# posix. A switch that picks an OS's file or flag takes it from here.
if(WIN32)
  set(TAVELIN_OS win32)
else()
  set(TAVELIN_OS posix)
endif()
# Whether this is the Windows build, for what only it has: the DLLs' names, .def files,
# import libraries and version resource, a statically linked runtime, large-address-aware
# programs, its packages and the tests of those.
string(COMPARE EQUAL ${TAVELIN_OS} win32 TAVELIN_WINDOWS)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(TAVELIN_WINDOWS)
  # The product DLL and its stand-ins import only Windows system DLLs: the compiler's own
  # runtime (libgcc, libstdc++, winpthread) is linked into each module.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
else()
  # Modules find their companions beside themselves, as the DLLs do on Windows.
  set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
  set(CMAKE_BUILD_RPATH "$ORIGIN")
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
endif()

# A shared library of the project must resolve every symbol itself. Not with clang's
# sanitizers: clang links their runtime into programs only, so a library's references to it
# stay open until a program loads it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  set(TAVELIN_SHARED_LIBRARY_LINK_CHECKS)
elseif(NOT TAVELIN_WINDOWS)
  set(TAVELIN_SHARED_LIBRARY_LINK_CHECKS -Wl,--no-undefined)
endif()

# The project's Windows programs (tavelin, tavelin-devkit, the example hosts) are
# large-address-aware: a 32-bit program so marked gets 4 GiB of address space on 64-bit
# Windows instead of 2 GiB, room the whole-file path needs for a large file and its
# ciphertext in one process.
function(tavelin_large_address_aware)
  if(TAVELIN_WINDOWS)
    foreach(program IN LISTS ARGN)
      target_link_options(${program} PRIVATE -Wl,--large-address-aware)
    endforeach()
  endif()
endfunction()

# Who makes the project, as the Windows version resources and the package metadata say it.
set(TAVELIN_COMPANY "The Tavelin developers")
set(TAVELIN_COPYRIGHT "Copyright The Tavelin developers. Licensed under the Apache License 2.0")

# A version resource for each Windows program or library named, as TARGET=DESCRIPTION
# (cmake/version_resource.rc.in): the project's version, its maker and licence, the file's
# own name and what it is.
function(tavelin_version_resource)
  if(NOT TAVELIN_WINDOWS)
    return()
  endif()
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} target)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${entry}" ${split} -1 TAVELIN_RESOURCE_DESCRIPTION)
    get_target_property(type ${target} TYPE)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    if(type STREQUAL "SHARED_LIBRARY")
      set(TAVELIN_RESOURCE_FILE_TYPE VFT_DLL)
      set(TAVELIN_RESOURCE_FILE_NAME ${name}.dll)
    else()
      set(TAVELIN_RESOURCE_FILE_TYPE VFT_APP)
      set(TAVELIN_RESOURCE_FILE_NAME ${name}.exe)
    endif()
    set(TAVELIN_RESOURCE_INTERNAL_NAME ${name})
    set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${resource} @ONLY)
    target_sources(${target} PRIVATE ${resource})
  endforeach()
endfunction()
