# The engine's SNMP operations against a local snmpd (bench/engine_bench.cpp).
orvalink_add_bench(engine_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp
  LIBRARIES provider_engine provider_value_helpers test_agents)
