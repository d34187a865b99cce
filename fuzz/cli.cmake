# The command line of `orvalink` and the client's parser of the device
# address it hands on. Seeds in corpus/command_line/ (arguments separated by
# zero bytes).
#   <build>/bin/command_line_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/command_line
orvalink_add_fuzzer(command_line_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_fuzz.cpp
  LIBRARIES orvalink_commands snmp_client_internal)
