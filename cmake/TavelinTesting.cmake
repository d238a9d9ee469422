# Without BUILD_TESTING nothing of this is looked for: tavelin_add_test adds nothing.
if(NOT BUILD_TESTING)
  function(tavelin_add_test name)
  endfunction()
  return()
endif()

# GoogleTest is built from Debian's sources with the build's own compiler, so the native,
# sanitizer and mingw builds all get a matching copy.
set(TAVELIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TAVELIN_GTEST_SOURCE_DIR}/CMakeLists.txt)
  tavelin_missing("GoogleTest, whose sources the tests build (${TAVELIN_GTEST_SOURCE_DIR}),"
                  libgtest-dev "Or build without the tests: configure with -DBUILD_TESTING=OFF.")
endif()
# The Windows build's tests run under Wine (the toolchain file's emulator), 32-bit.
if(CMAKE_CROSSCOMPILING AND TAVELIN_WINDOWS)
  find_program(TAVELIN_WINE wine)
  if(NOT TAVELIN_WINE)
    string(CONCAT ways_out "(wine32 needs the i386 architecture first: "
           "dpkg --add-architecture i386 && apt-get update)\n"
           "Or build without the tests: configure with -DBUILD_TESTING=OFF.")
    tavelin_missing("Wine, which runs the Windows build's tests," "wine wine32:i386" "${ways_out}")
  endif()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TAVELIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# What every test program may use (tests/support/common.h): scratch folders, the process
# environment and hexadecimal text; and a cap on the size of the files it writes.
set(tavelin_test_support_dir ${PROJECT_SOURCE_DIR}/tests/support)
add_library(tavelin_test_common STATIC
  ${tavelin_test_support_dir}/common.h
  ${tavelin_test_support_dir}/scratch_folder.cpp
  ${tavelin_test_support_dir}/environment_${TAVELIN_OS}.cpp
  ${tavelin_test_support_dir}/environment_switch.cpp
  ${tavelin_test_support_dir}/hex.cpp
  ${tavelin_test_support_dir}/file_size_limit.h
  ${tavelin_test_support_dir}/file_size_limit_${TAVELIN_OS}.cpp)
target_include_directories(tavelin_test_common PUBLIC ${PROJECT_SOURCE_DIR}/tests)
# The development key device's hexadecimal text (devkit/keydevice/hex.h).
target_link_libraries(tavelin_test_common PRIVATE ipk2qzt_hex)

# One test program, one CTest test: under Wine each program start costs, so the cases of
# a unit live in one program and GoogleTest runs them all. Each links the common support.
# What a test needs besides its sources and libraries comes with it, so that a build
# without tests has no test target to name: DEFINITIONS (compile definitions), INCLUDES
# (include folders), DEPENDS (targets built before it, such as a library it loads).
function(tavelin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;DEFINITIONS;INCLUDES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} tavelin_test_common GTest::gtest
                        GTest::gtest_main)
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(ARG_INCLUDES)
    target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Under Wine, with all programs at once, the slowest (cli_test, which starts the host
  # program over a hundred times) takes 22-41 s, and up to 72 s when other work keeps the
  # machine's processors three times over busy; a program still running after 90 s hangs, and
  # fails: no test is repeated.
  if(CMAKE_CROSSCOMPILING)
    set_tests_properties(${name} PROPERTIES TIMEOUT 90)
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()
