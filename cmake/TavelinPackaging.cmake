# Installation and packages.
# bin/: the system library and the host program; include/: the public header and the Pascal
# unit; lib/ (Windows): the import libraries for mingw-w64 (libTavelin.dll.a) and MSVC
# (Tavelin.lib) and the .def they are made from, which names the four operations by their
# decorated __stdcall names (src/module/CMakeLists.txt writes all three); README.md, LICENSE,
# every page of docs/ and the examples' sources, what a user starts from. The component
# "tavelin" is the product; the
# component "devkit" is the product again with the development stand-ins and tavelin-devkit
# beside it, so that its package alone makes a development installation.
#
# Installed binaries are stripped. Their debug information goes to <component>/<name>.debug
# files in the build's debug/ folder (or the folder TAVELIN_DEBUG_INFO_DIR names at install
# time), which each stripped binary names in its .gnu_debuglink section: a debugger finds
# them when they are put beside the binary. Each component has its own, since the link
# holds a checksum of the file and objcopy stamps a Windows file with the time.

# The pages of the development devices, which the documents link to.
set(TAVELIN_DEVKIT_PAGES devkit/keydevice/README.md devkit/output/README.md)

# Copies objcopy's debug sections of each installed binary named into a .debug file, then
# strips the binary and links it to that file.
function(tavelin_install_stripped component)
  foreach(target IN LISTS ARGN)
    install(CODE "
      set(binary \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\")
      set(debug_dir \"\$ENV{TAVELIN_DEBUG_INFO_DIR}\")
      if(NOT debug_dir)
        set(debug_dir \"${CMAKE_BINARY_DIR}/debug\")
      endif()
      file(MAKE_DIRECTORY \"\${debug_dir}/${component}\")
      set(debug \"\${debug_dir}/${component}/$<TARGET_FILE_NAME:${target}>.debug\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${binary}\" \"\${debug}\"
                      COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-unneeded
                              \"--add-gnu-debuglink=\${debug}\" \"\${binary}\"
                      COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT ${component})
  endforeach()
endfunction()

if(TAVELIN_WINDOWS)
  set(TAVELIN_PLATFORM win32)
else()
  set(TAVELIN_PLATFORM linux-x86_64)
endif()

# Each package's own README.md: what its folder holds and a first exchange from it, with
# links only to what the package holds (cmake/package/README-*.md.in).
function(tavelin_package_readme component template)
  if(TAVELIN_WINDOWS)
    set(TAVELIN_LIBRARY_FILE Tavelin.dll)
    set(TAVELIN_KEY_DEVICE_FILE ipk2qzt.dll)
    set(TAVELIN_OUTPUT_FILE yaroutput.dll)
    set(TAVELIN_PROGRAM_SUFFIX .exe)
    set(TAVELIN_README_SHELL bat)
    set(bin "bin\\")
    set(TAVELIN_README_EXTRA_ROWS
        "| `lib/libTavelin.dll.a`, `lib/Tavelin.lib`, `lib/Tavelin.def` | the import libraries for mingw-w64 and MSVC, and the list both are made from |\n")
  else()
    set(TAVELIN_LIBRARY_FILE libtavelin.so)
    set(TAVELIN_KEY_DEVICE_FILE libipk2qzt.so)
    set(TAVELIN_OUTPUT_FILE libyaroutput.so)
    set(TAVELIN_PROGRAM_SUFFIX "")
    set(TAVELIN_README_SHELL sh)
    set(bin "bin/")
    set(pages "`share/man/man1/tavelin.1`")
    set(completions "`share/bash-completion/completions/tavelin`")
    if(component STREQUAL "devkit")
      set(pages "${pages}, `share/man/man1/tavelin-devkit.1`")
      set(completions "${completions}, `share/bash-completion/completions/tavelin-devkit`")
    endif()
    set(TAVELIN_README_EXTRA_ROWS
        "| ${pages} | the manual pages (`man -l share/man/man1/tavelin.1`) |\n| ${completions} | bash completion (`source` it, or copy it into `~/.local/share/bash-completion/completions/`) |\n")
  endif()
  # The reference pages, the examples and the licence: the same rows in both packages.
  set(TAVELIN_README_REFERENCE_ROWS "\
| [`docs/hosts.md`](docs/hosts.md) | writing a host in C, C++, C# and .NET, Delphi and Free Pascal, and Python; the result codes; the failures that log no line |\n\
| [`docs/installation.md`](docs/installation.md) | the installation folder, `cer.ini` and the PIN setting |\n\
| [`docs/log-lines.md`](docs/log-lines.md) | every line the system logs, with its meaning |\n\
| [`docs/targets.md`](docs/targets.md) | what happens to the target, sizes and memory |\n\
| [`docs/format.md`](docs/format.md) | the container format |\n\
| `docs/inspect-json.md`, `docs/status-json.md` | the fields of `tavelin inspect --json` and `tavelin status --json` |\n\
| `examples/` | host programs in C, C++, C#, Pascal and Python |\n\
| `LICENSE` | the Apache License 2.0, under which Tavelin is distributed |\n")
  set(tavelin "${bin}tavelin${TAVELIN_PROGRAM_SUFFIX}")
  set(TAVELIN_README_DEVKIT_COMMANDS
      "${bin}tavelin-devkit${TAVELIN_PROGRAM_SUFFIX} init bin\n${tavelin} export-encrypt README.md README.tvl\n${tavelin} export-decrypt README.tvl README.out")
  set(TAVELIN_README_PRODUCT_COMMANDS
      "${tavelin} --install INSTALL status\n${tavelin} --install INSTALL export-encrypt README.md README.tvl\n${tavelin} --install INSTALL export-decrypt README.tvl README.out")
  set(readme ${CMAKE_BINARY_DIR}/package/${component}/README.md)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/${template} ${readme} @ONLY)
  install(FILES ${readme} DESTINATION . COMPONENT ${component})
endfunction()

# The manual pages and bash completions made from the command tables (tools/CMakeLists.txt),
# where the build makes them.
function(tavelin_install_manuals component)
  if(NOT TAVELIN_MANUALS_DIR)
    return()
  endif()
  set(programs ${ARGN})
  foreach(program IN LISTS programs)
    install(FILES ${TAVELIN_MANUALS_DIR}/share/man/man1/${program}.1 DESTINATION share/man/man1
            COMPONENT ${component})
    install(FILES ${TAVELIN_MANUALS_DIR}/share/bash-completion/completions/${program}
            DESTINATION share/bash-completion/completions COMPONENT ${component})
  endforeach()
endfunction()

function(tavelin_install_product component)
  if(TAVELIN_WINDOWS)
    install(FILES ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/Tavelin.def
                  ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/Tavelin.lib DESTINATION lib
            COMPONENT ${component})
  endif()
  install(TARGETS tavelin RUNTIME DESTINATION bin COMPONENT ${component}
          LIBRARY DESTINATION bin COMPONENT ${component}
          ARCHIVE DESTINATION lib COMPONENT ${component})
  install(TARGETS tavelin_cli RUNTIME DESTINATION bin COMPONENT ${component})
  tavelin_install_stripped(${component} tavelin tavelin_cli)
  # The C header and the Pascal unit for Delphi and Free Pascal hosts.
  install(FILES ${PROJECT_SOURCE_DIR}/include/tavelin.h ${PROJECT_SOURCE_DIR}/include/Tavelin.pas
          DESTINATION include COMPONENT ${component})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION . COMPONENT ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT ${component})
  foreach(page IN LISTS TAVELIN_DEVKIT_PAGES)
    get_filename_component(folder ${page} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${page} DESTINATION ./${folder} COMPONENT ${component})
  endforeach()
  # The examples' sources; their CMakeLists.txt belongs to this project's build.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/c ${PROJECT_SOURCE_DIR}/examples/cpp
                    ${PROJECT_SOURCE_DIR}/examples/csharp ${PROJECT_SOURCE_DIR}/examples/pascal
                    ${PROJECT_SOURCE_DIR}/examples/python
          DESTINATION examples COMPONENT ${component})
endfunction()

tavelin_install_product(tavelin)
tavelin_install_product(devkit)
tavelin_package_readme(tavelin README-product.md.in)
tavelin_package_readme(devkit README-devkit.md.in)
tavelin_install_manuals(tavelin tavelin)
tavelin_install_manuals(devkit tavelin tavelin-devkit)
install(TARGETS yaroutput ipk2qzt tavelin-devkit RUNTIME DESTINATION bin COMPONENT devkit
        LIBRARY DESTINATION bin COMPONENT devkit ARCHIVE DESTINATION lib/devkit COMPONENT devkit)
tavelin_install_stripped(devkit yaroutput ipk2qzt tavelin-devkit)

set(CPACK_PACKAGE_NAME tavelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tavelin: protection of single files exchanged between two enterprises")
if(TAVELIN_WINDOWS)
  set(CPACK_GENERATOR ZIP)
  # Signs the staged programs and libraries when cpack is given -D TAVELIN_SIGN_PFX=FILE.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_sign_windows_files.cmake)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_FILE_NAME tavelin-${PROJECT_VERSION}-${TAVELIN_PLATFORM})
# One archive per component: the product alone (stand-ins beside Tavelin.dll would take the
# place of the deployed output library and key device), and the development kit.
set(CPACK_COMPONENTS_ALL tavelin devkit)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Each archive's own top folder, named as the archive is (package_top_folders.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_top_folders.cmake)
set(CPACK_ARCHIVE_TAVELIN_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_DEVKIT_FILE_NAME tavelin-devkit-${PROJECT_VERSION}-${TAVELIN_PLATFORM})
include(CPack)
