# The element objects: GetSchema at 100, 1,000 and 10,000 definitions with
# the memory each element takes, and a full-tree GetValue on the default
# maps against the demo printer beside net-snmp's snmpwalk
# (bench/elements_bench.cpp).
orvalink_add_bench(elements_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/elements_bench.cpp
  LIBRARIES provider_elements host_kit test_agents)
