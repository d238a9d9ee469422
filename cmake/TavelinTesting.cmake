# GoogleTest is built from Debian's sources with the build's own compiler, so the native,
# sanitizer and mingw builds all get a matching copy.
set(TAVELIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${TAVELIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# One test program, one CTest test: under Wine each program start costs, so the cases of
# a unit live in one program and GoogleTest runs them all.
function(tavelin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gtest_main)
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
