# The schema: map-file parsing and loading, and building the definition tree.
orvalink_add_bench(schema_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/schema_bench.cpp
  LIBRARIES provider_schema)
