// One address grammar: the client library's, which --device, a devices file
// and the exporter's target= each apply with only their own policy on top.
// Every row goes through all of them alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_address.h"
#include "device/devices_file.h"
#include "probe_request.h"
#include "snmp_client/address_text.h"

namespace orvalink::exporter {
namespace {

TEST(AddressTableTest, EveryReaderOfAnAddressAgrees) {
  struct Case {
    const char* text;
    const char* library;  // a part of the client's reason; null when taken
    const char* target;   // a part of the exporter's reason; null when taken
  } cases[] = {
      {"300.1.1.1", "is not an IPv4 address", "not an IPv4 address"},
      {"1.2.3", "is not an IPv4 address", "not an IPv4 address"},
      {"01.2.3.4", "is not an IPv4 address", "not an IPv4 address"},
      {"host_name", nullptr, nullptr},
      {"-host", "a name does not begin with '-'", "a name does not begin with '-'"},
      {"host.", nullptr, nullptr},
      {"http://127.0.0.1", "a URL is not an address", "a URL is not an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    snmp_client::AddressText read;
    std::string why;
    EXPECT_EQ(snmp_client::ReadAddressText(c.text, &read, &why), c.library == nullptr);
    if (c.library != nullptr) {
      EXPECT_NE(why.find(c.library), std::string::npos) << why;
    }

    cli::DeviceAddress device;
    std::string deviceWhy;
    EXPECT_EQ(cli::ParseDeviceAddress(c.text, &device, &deviceWhy), c.library == nullptr);
    EXPECT_EQ(deviceWhy, why);

    std::vector<cli::FleetDevice> devices;
    std::string fileWhy;
    EXPECT_EQ(cli::ParseDevicesFile(std::string(c.text) + "\n", "site.txt", &devices, &fileWhy),
              c.library == nullptr);
    if (c.library != nullptr) {
      EXPECT_EQ(fileWhy, "site.txt:1: " + why);
    }

    std::string address = "unchanged";
    std::string targetWhy;
    EXPECT_EQ(ParseProbeTarget(c.text, &address, &targetWhy), c.target == nullptr);
    if (c.target != nullptr) {
      EXPECT_NE(targetWhy.find(c.target), std::string::npos) << targetWhy;
      EXPECT_EQ(targetWhy.find(c.text), std::string::npos) << "a reply repeats no target";
    } else {
      EXPECT_EQ(address, c.text);
    }
  }
}

}  // namespace
}  // namespace orvalink::exporter
