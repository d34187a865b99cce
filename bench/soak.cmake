# Long runs and side-by-side reads of the provider module: 2,000 whole reads
# on one thread and on eight with memory, descriptors and threads printed
# every 100; eight devices behind 20 ms delays read at once against one.
orvalink_add_bench(soak_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak_bench.cpp
  LIBRARIES host_kit provider_contract platform test_agents)
target_compile_definitions(soak_bench PRIVATE
  ORVALINK_PROVIDER_MODULE="$<TARGET_FILE:orvalink_provider>")
add_dependencies(soak_bench orvalink_provider)
