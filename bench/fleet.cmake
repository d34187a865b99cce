# The fleet read: `orvalink read` over simulated printers behind delaying
# proxies (tests/fleet), 32 at a time against one after another, in devices
# per second.
orvalink_add_bench(fleet_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fleet_bench.cpp
  LIBRARIES printer_fleet test_agents)
add_dependencies(fleet_bench orvalink orvalink_provider default_maps)
