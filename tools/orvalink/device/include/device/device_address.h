// DeviceAddress: a device's address as the user types it after --device,
// checked before anything is loaded, so that a mistyped address is a usage
// error that names its bad part instead of a device that does not answer.
//
// The forms and the grammar are the SNMP client's own
// (snmp_client/address_text.h), with no policy on top: "host", "host:port",
// "host/port", "[v6]", "[v6]:port", "[v6]/port", a bare IPv6 literal and
// "v6/port"; the port defaults to 161. A host is an IPv4 literal (four
// numbers of 0 to 255 without leading zeros), an IPv6 literal (with an
// optional %zone) or a host name; whether a name resolves is learnt only
// when the device is asked. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalink::cli {

struct DeviceAddress {
  enum class Host { kName, kIpv4, kIpv6 };
  Host kind = Host::kName;
  std::string host;  // without brackets
  uint16_t port = 161;
};

// Parses text into *address. False with a one-line reason in *error that
// quotes the bad part (the host, the port, a missing bracket).
bool ParseDeviceAddress(std::string_view text, DeviceAddress* address, std::string* error);

}  // namespace orvalink::cli
