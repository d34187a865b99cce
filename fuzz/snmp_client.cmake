# BER message decoder of the SNMP client library. Seeds: fuzz/corpus/ber/
# (golden packets from net-snmp's tools and snmpd, good and broken).
#   <build>/bin/ber_decode_fuzz -max_total_time=300 <scratch dir> fuzz/corpus/ber
orvalink_add_fuzzer(ber_decode_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ber_decode_fuzz.cpp
  LIBRARIES snmp_client_internal)
