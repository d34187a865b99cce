# BER message decoder of the SNMP client library. Seeds: fuzz/corpus/ber_decode/
# (golden packets from net-snmp's tools and snmpd, good and broken).
#   <build>/bin/ber_decode_fuzz -max_total_time=300 <scratch dir> fuzz/corpus/ber_decode
orvalink_add_fuzzer(ber_decode_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ber_decode_fuzz.cpp
  LIBRARIES snmp_client_internal)
# Whole exchanges of the client (a get, a get-next, a set) and the
# provider's walk over it, fed replies of any shape from a scripted
# transport instead of the network. Seeds: fuzz/corpus/exchange/, written by
# fuzz/make_exchange_seeds.py.
#   <build>/bin/exchange_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/exchange
orvalink_add_fuzzer(exchange_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exchange_fuzz.cpp
  LIBRARIES snmp_client_internal provider_snmp)
# The SNMPv3 decoder: outer message and security parameters, digest check,
# decryption and scoped PDU. Seeds: fuzz/corpus/v3_decode/ (net-snmp's
# snmpget and snmpd: discovery, reports, encrypted requests and replies).
#   <build>/bin/v3_decode_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/v3_decode
orvalink_add_fuzzer(v3_decode_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/v3_decode_fuzz.cpp
  LIBRARIES snmp_client_internal)
