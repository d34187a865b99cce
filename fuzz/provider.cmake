# The provider's text forms: DateAndTime text and its VT_DATE, and OID text.
# Seeds in corpus/date_and_time/ and corpus/oid_text/.
#   <build>/bin/date_and_time_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/date_and_time
#   <build>/bin/oid_text_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/oid_text
orvalink_add_fuzzer(date_and_time_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/date_and_time_fuzz.cpp
  LIBRARIES provider_value_text)
orvalink_add_fuzzer(oid_text_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/oid_text_fuzz.cpp
  LIBRARIES provider_schema)
# The conversion of a set: any VARIANT a host stores, for every syntax, to
# the binding that goes on the wire. Seeds in corpus/set_value/.
#   <build>/bin/set_value_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/set_value
orvalink_add_fuzzer(set_value_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/set_value_fuzz.cpp
  LIBRARIES provider_snmp)
