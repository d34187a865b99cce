#include "device/device_address.h"

#include "snmp_client/address_text.h"

namespace orvalink::cli {

bool ParseDeviceAddress(std::string_view text, DeviceAddress* address, std::string* error) {
  *address = DeviceAddress();
  // Every form the client takes is a device address: no policy of its own.
  snmp_client::AddressText read;
  if (!snmp_client::ReadAddressText(text, &read, error)) return false;
  switch (read.kind) {
    case snmp_client::HostKind::kIpv4: address->kind = DeviceAddress::Host::kIpv4; break;
    case snmp_client::HostKind::kIpv6: address->kind = DeviceAddress::Host::kIpv6; break;
    case snmp_client::HostKind::kName: address->kind = DeviceAddress::Host::kName; break;
  }
  address->host = read.host;
  address->port = read.port;
  return true;
}

}  // namespace orvalink::cli
