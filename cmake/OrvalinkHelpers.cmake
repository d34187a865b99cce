# Small helpers shared by every CMakeLists.txt of the project.

# GoogleTest: the system's package on Linux; for the mingw-w64 cross build the
# sources that Debian's libgtest-dev ships in /usr/src/googletest are built
# with the cross compiler.
macro(orvalink_find_gtest)
  if(CMAKE_CROSSCOMPILING)
    if(NOT TARGET GTest::gtest_main)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
  # The main of every test program: it ends a run of skipped tests only with
  # the status that orvalink_test_properties tells ctest means skipped.
  if(NOT TARGET orvalink_gtest_main)
    add_library(orvalink_gtest_main STATIC "${PROJECT_SOURCE_DIR}/tests/gtest_main.cpp")
    target_link_libraries(orvalink_gtest_main PUBLIC GTest::gtest GTest::gmock)
  endif()
  # The headers that nearly every test program includes, precompiled once for
  # all of them (orvalink_add_test reuses it). Its holder is a program, built
  # with the flags of the test programs, so that they can use it.
  if(NOT TARGET orvalink_test_pch)
    add_executable(orvalink_test_pch "${PROJECT_SOURCE_DIR}/tests/test_pch.cpp")
    orvalink_test_code(orvalink_test_pch)
    target_link_libraries(orvalink_test_pch PRIVATE GTest::gtest GTest::gmock orvalink_json)
    target_precompile_headers(orvalink_test_pch PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <map> <string> <vector>)
  endif()
endmacro()

# orvalink_test_code(<target>)
#
# A test program's or fixture's own code is compiled without optimization in
# every build type: most of its compile time is spent optimizing what gtest's
# and gmock's macros and the JSON lookups expand to, and it runs for a moment
# beside the agents it waits for. The code under test keeps the build type's.
function(orvalink_test_code target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU,Clang>:-O0>)
endfunction()

# Where a test finds the project's files, as its program names them:
# ORVALINK_TEST_SOURCE_DIR, ORVALINK_TEST_BINARY_DIR, and
# ORVALINK_TEST_PATH_PREFIX to put before a generated path. The paths
# themselves, except for programs run under Wine: there the Linux root is
# drive Z: in every prefix, and a path with Z: before it holds whatever
# drive the program's working folder is on.
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(ORVALINK_TEST_PATH_PREFIX "Z:")
else()
  set(ORVALINK_TEST_PATH_PREFIX "")
endif()
set(ORVALINK_TEST_SOURCE_DIR "${ORVALINK_TEST_PATH_PREFIX}${PROJECT_SOURCE_DIR}")
set(ORVALINK_TEST_BINARY_DIR "${ORVALINK_TEST_PATH_PREFIX}${CMAKE_BINARY_DIR}")

# orvalink_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>]
#                   [LABELS <labels...>] [TIMEOUT <seconds>] [REGISTRY]
#                   [RECORDINGS <gtest filter>])
#
# Builds one GoogleTest program and registers it with ctest as one test (see
# orvalink_test_properties). Each test runs with the project's root as
# ORVALINK_SOURCE_DIR so it can find tests/data and ../shared/recordings.
# REGISTRY marks a test that writes the system's registry (Windows).
# RECORDINGS names the program's tests that read the real printers'
# recordings: they are registered apart, as <name>_recordings, so that ctest
# reports them skipped where the recordings are absent.
function(orvalink_add_test name)
  cmake_parse_arguments(ARG "REGISTRY" "TIMEOUT;RECORDINGS" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock orvalink_gtest_main
    orvalink_json)
  orvalink_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM orvalink_test_pch)
  target_compile_definitions(${name} PRIVATE
    ORVALINK_SOURCE_DIR="${ORVALINK_TEST_SOURCE_DIR}"
    ORVALINK_BINARY_DIR="${ORVALINK_TEST_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()  # built, but nothing here can run it
  endif()
  set(registry)
  if(ARG_REGISTRY)
    set(registry REGISTRY)
  endif()
  if(ARG_RECORDINGS)
    add_test(NAME ${name} COMMAND ${name} "--gtest_filter=-${ARG_RECORDINGS}")
    add_test(NAME ${name}_recordings COMMAND ${name} "--gtest_filter=${ARG_RECORDINGS}")
    orvalink_test_properties(${name}_recordings TIMEOUT "${ARG_TIMEOUT}" LABELS "${ARG_LABELS}" ${registry})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  orvalink_test_properties(${name} TIMEOUT "${ARG_TIMEOUT}" LABELS "${ARG_LABELS}" ${registry})
endfunction()

# orvalink_add_secrets_test(<name> SOURCES <files...> [LIBRARIES <libs...>]
#                           [LABELS <labels...>] [TIMEOUT <seconds>])
#
# A GoogleTest program registered as orvalink_add_test does, but run by
# tests/snmp_client/check_secrets.py: the test fails when the program's
# output shows one of the secrets (passphrases, keys, communities) it lists
# in $ORVALINK_SECRETS_FILE (tests/snmp_client/secrets_list.h).
function(orvalink_add_secrets_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock orvalink_gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVALINK_SOURCE_DIR="${ORVALINK_TEST_SOURCE_DIR}"
    ORVALINK_BINARY_DIR="${ORVALINK_TEST_BINARY_DIR}")
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/snmp_client/check_secrets.py
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  orvalink_test_properties(${name} TIMEOUT "${ARG_TIMEOUT}" LABELS "${ARG_LABELS}")
endfunction()

# orvalink_test_properties(<test> [TIMEOUT <seconds>] [LABELS <labels...>]
#                          [REGISTRY] [WINDOWS_PROGRAM])
#
# What every test of the project runs with: the build folder as its working
# folder, a timeout (300 s unless given), its labels, and exit status 77 as
# skipped (tests/gtest_main.cpp ends a run of only skipped tests with it). In the Windows build
# a test runs under Wine (ctest puts CMAKE_CROSSCOMPILING_EMULATOR before a
# target's file) in the prefix that the wine_prefix fixture makes for the
# run, next to the agent launcher that starts snmpd and snmpsimd on the Linux
# side for it, in a UTF-8 locale; Wine's own messages are silenced. Tests that write the
# registry (REGISTRY) run one at a time. Tests that are Linux programs but
# run Windows ones get the same (a test of the Windows build is always one
# of those or a Windows program).
function(orvalink_test_properties test)
  cmake_parse_arguments(ARG "REGISTRY" "TIMEOUT" "LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${test} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    LABELS "${ARG_LABELS}"
    SKIP_RETURN_CODE 77)
  if(NOT ORVALINK_WINE_TESTS)
    return()
  endif()
  # Run from drive C: (the prefix's drive_c), not from the build folder's
  # drive Z:, as a Windows program usually is: what a test needs it finds by
  # full paths (ORVALINK_TEST_SOURCE_DIR), never by the working folder.
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "${ORVALINK_WINE_TEST_ENVIRONMENT}"
    WORKING_DIRECTORY "${ORVALINK_WINE_PREFIX}/drive_c"
    FIXTURES_REQUIRED "wine_prefix;agent_launcher")
  if(ARG_REGISTRY)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK wine_registry)
  endif()
endfunction()

# orvalink_wine_tests()
#
# In a cross build for Windows with Wine as the emulator, sets
# ORVALINK_WINE_TESTS and what the tests run with, and adds the setup and
# cleanup of the wine_prefix fixture: one Wine prefix made fresh in the
# build folder for each test run (so no registration or file of an earlier
# run is seen), with a wineserver that stays for the whole run instead of
# starting again for every program. Elsewhere it does nothing.
macro(orvalink_wine_tests)
  if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR AND ORVALINK_WINESERVER)
    set(ORVALINK_WINE_TESTS ON)
    # The agent launcher and the tests on the Linux side are Python programs.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(ORVALINK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
    set(ORVALINK_AGENT_LAUNCHER_DIR "${CMAKE_BINARY_DIR}/agent-launcher")
    # Wine names Linux files in the locale's character set: a UTF-8 one, so
    # that folders named with letters beyond ASCII keep their names.
    set(ORVALINK_WINE_LOCALE "C.UTF-8")
    set(ORVALINK_WINE_TEST_ENVIRONMENT
      "WINEPREFIX=${ORVALINK_WINE_PREFIX}"
      "WINEDEBUG=-all"
      "LANG=${ORVALINK_WINE_LOCALE}"
      "LC_ALL="
      "ORVALINK_AGENT_LAUNCHER=${ORVALINK_AGENT_LAUNCHER_DIR}/endpoint")
    set(wine_prefix_script "${PROJECT_SOURCE_DIR}/cmake/wine_prefix.cmake")
    add_test(NAME wine_prefix_setup
      COMMAND ${CMAKE_COMMAND} "-DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}"
              "-DWINESERVER=${ORVALINK_WINESERVER}" "-DPREFIX=${ORVALINK_WINE_PREFIX}"
              "-DLOCALE=${ORVALINK_WINE_LOCALE}" -DACTION=setup -P "${wine_prefix_script}")
    add_test(NAME wine_prefix_cleanup
      COMMAND ${CMAKE_COMMAND} "-DWINE=${CMAKE_CROSSCOMPILING_EMULATOR}"
              "-DWINESERVER=${ORVALINK_WINESERVER}" "-DPREFIX=${ORVALINK_WINE_PREFIX}"
              -DACTION=cleanup -P "${wine_prefix_script}")
    set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 180)
    set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix TIMEOUT 60)
  endif()
endmacro()

# orvalink_add_bench(<name> SOURCES <files...> [LIBRARIES <targets...>])
function(orvalink_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    ORVALINK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALINK_BINARY_DIR="${CMAKE_BINARY_DIR}")
endfunction()

# orvalink_add_fuzzer(<name> SOURCES <files...> [LIBRARIES <targets...>])
function(orvalink_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
