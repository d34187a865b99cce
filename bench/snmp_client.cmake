# The SNMP client library: codec encode and decode, and a 1,000-object walk
# against a local snmpd beside net-snmp's snmpwalk on the same objects.
orvalink_add_bench(snmp_client_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_client_bench.cpp
  LIBRARIES snmp_client_internal test_agents)
