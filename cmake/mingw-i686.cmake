# Cross build of the 32-bit Windows DLL with mingw-w64 (the -posix thread variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TAVELIN_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/TavelinPrerequisites.cmake)
tavelin_require_program(${TAVELIN_MINGW_PREFIX}-g++-posix g++-mingw-w64-i686-posix)
tavelin_require_program(${TAVELIN_MINGW_PREFIX}-gcc-posix gcc-mingw-w64-i686-posix)
set(CMAKE_C_COMPILER ${TAVELIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVELIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVELIN_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TAVELIN_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${TAVELIN_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVELIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine (through a runner that keeps Wine's helper processes off
# CTest's pipes); ./run keeps one wineserver alive for the whole run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine-test-runner.sh)
