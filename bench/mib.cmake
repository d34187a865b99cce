# The map-file generator beside smidump and snmptranslate on large modules
# (bench/maps_from_mib_bench.cpp); Linux only, as the generator is. Prints
# its own table.
if(NOT WIN32)
  add_executable(maps_from_mib_bench ${CMAKE_CURRENT_LIST_DIR}/maps_from_mib_bench.cpp)
  target_compile_definitions(maps_from_mib_bench PRIVATE
    ORVALINK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVALINK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_dependencies(maps_from_mib_bench orvalink)
endif()
