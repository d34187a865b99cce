# Long runs and side-by-side reads of the provider module: 2,000 whole reads
# on one thread and on eight, and 10,000 on eight, with memory (resident and
# the allocator's), descriptors and threads printed 20 times a run; eight devices behind 20 ms delays read at once against one.
orvalink_add_bench(soak_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/soak_bench.cpp
  LIBRARIES host_kit provider_contract platform test_agents)
target_compile_definitions(soak_bench PRIVATE
  ORVALINK_PROVIDER_MODULE="$<TARGET_FILE:orvalink_provider>")
add_dependencies(soak_bench orvalink_provider)
