# The map-file line parser on arbitrary bytes; seeds in corpus/map_line/.
orvalink_add_fuzzer(map_line_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/map_line_fuzz.cpp
  LIBRARIES provider_schema)
