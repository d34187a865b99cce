// The text forms of an agent's address that GenAddress takes, read without
// the resolver: "host", "host:port", "host/port", "[v6]", "[v6]:port" and a
// bare IPv6 literal. Internal to the library; exported for the fuzzer.
#pragma once

#include <cstdint>
#include <string>

#include "snmp_client/export.h"

namespace snmp_client {

// Splits |text| into its host and port (kDefaultSnmpPort when none is
// given). False when the text has no such shape, its host is empty, or the
// port is not 1 to 65535 in decimal digits.
SNMP_CLIENT_API bool SplitAddressText(const std::string& text, std::string& host, uint16_t& port);

}  // namespace snmp_client
