# Cross build for Windows x86-64 with Debian's mingw-w64 (POSIX threads
# variant, so std::thread and std::mutex work). C and C++ runtimes are linked
# statically: the DLLs and programs need nothing beyond Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests and tools are run under Wine (Debian packages wine and wine64) when
# they are run at all; its wineserver serves the test run (see
# orvalink_wine_tests in OrvalinkHelpers.cmake).
find_program(ORVALINK_WINE wine)
find_program(ORVALINK_WINESERVER wineserver)
if(ORVALINK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVALINK_WINE})
endif()
