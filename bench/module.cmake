# The provider module as a host meets it: GetSchema at 100, 1,000 and 10,000
# definitions with the memory each element takes, and a full-tree GetValue
# of the demo printer beside net-snmp's snmpwalk of the same objects.
orvalink_add_bench(module_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_bench.cpp
  LIBRARIES host_kit provider_contract platform test_agents)
target_compile_definitions(module_bench PRIVATE
  ORVALINK_PROVIDER_MODULE="$<TARGET_FILE:orvalink_provider>")
add_dependencies(module_bench orvalink_provider)
