# What a probe's HTTP request carries, as the exporter checks it before
# reading anything: the query (parameters named twice, the target), and the
# scrape-timeout header. Seeds in corpus/exporter_request/ (the request's
# target, a line feed, then the header's value). Linux only, as the
# exporter is.
#   <build>/bin/exporter_request_fuzz -max_total_time=60 <scratch dir> fuzz/corpus/exporter_request
find_package(PkgConfig REQUIRED)
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
orvalink_add_fuzzer(exporter_request_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/exporter_request_fuzz.cpp
  LIBRARIES orvalink_exporter PkgConfig::CPP_HTTPLIB)
target_include_directories(exporter_request_fuzz
  PRIVATE ${PROJECT_SOURCE_DIR}/tools/orvalink/exporter/src)
