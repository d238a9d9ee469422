# What the build takes from the system, each missing piece named with the Debian package
# that holds it, so that configure stops with what to install instead of CMake's own words.
# Included before project() as well (the build tools, from CMakeLists.txt and the mingw
# toolchain file), so it uses nothing a project defines.

# Stops configure: `what` was not found, and `package` (one or more Debian packages) holds
# it. A third argument is a line more (another way out).
function(tavelin_missing what package)
  set(more "")
  if(ARGC GREATER 2)
    set(more "${ARGV2}\n")
  endif()
  message(FATAL_ERROR "${what} was not found. Install it from Debian:\n"
                      "  apt-get install ${package}\n${more}"
                      "(README's Building section lists every prerequisite.)")
endfunction()

# The program `name` on PATH, or configure stops naming `package`.
function(tavelin_require_program name package)
  find_program(tavelin_found_${name} ${name})
  if(NOT tavelin_found_${name})
    tavelin_missing("The program ${name}" ${package})
  endif()
endfunction()

# The build tools before project(): the generator's program and a compiler named by name
# (a preset's clang, the native g++ CMake would look for).
function(tavelin_require_build_tools)
  if(CMAKE_GENERATOR STREQUAL "Ninja" AND NOT CMAKE_MAKE_PROGRAM)
    tavelin_require_program(ninja ninja-build)
  endif()
  if(CMAKE_TOOLCHAIN_FILE)
    return()  # the toolchain file checks its own compilers
  endif()
  foreach(compiler IN ITEMS "${CMAKE_C_COMPILER}" "${CMAKE_CXX_COMPILER}")
    if(compiler MATCHES "^clang")
      tavelin_require_program(${compiler} clang)
    endif()
  endforeach()
  # CMake itself looks for c++, then g++.
  if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
    find_program(tavelin_found_cxx NAMES c++ g++)
    if(NOT tavelin_found_cxx)
      tavelin_missing("A C++ compiler (c++ or g++)" g++)
    endif()
  endif()
endfunction()
