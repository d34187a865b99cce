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
endmacro()

# orvalink_add_test(<name> SOURCES <files...> [LIBRARIES <targets...>]
#                   [LABELS <labels...>] [TIMEOUT <seconds>])
#
# Builds one GoogleTest program and registers it with ctest as one test. Each
# test runs with the project's root as ORVALINK_SOURCE_DIR so it can find
# tests/data and ../shared/recordings.
function(orvalink_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORVALINK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALINK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
      TIMEOUT ${ARG_TIMEOUT}
      WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
      LABELS "${ARG_LABELS}")
  endif()
endfunction()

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
