// The address grammar: what each text is, or why it is none.
#include "snmp_client/address_text.h"

#include <gtest/gtest.h>

#include <string>

namespace snmp_client {
namespace {

// Runs a table of texts through ReadAddressText and checks either the parts that were read or a
// piece of the reason for refusal. A second test calls ReadHost directly and shows that it takes
// no port. Both use the reason text and the returned kind as evidence; neither passes a fault
// argument. To cover a new form, add a row: a null reason marks an address, another one marks a
// refusal.
TEST(AddressText, SaysWhatTheTextIsOrWhyItIsNone) {
  struct Case {
    const char* text;
    const char* why;  // a part of the reason; null when the text is an address
    // The defaults from here on let a refusal row stop after its reason, and an address row
    // without a port leave out the last two fields.
    HostKind kind = HostKind::kName;
    const char* host = "";
    uint16_t port = kDefaultSnmpPort;
    char portMark = 0;
  } cases[] = {
      {"192.0.2.10", nullptr, HostKind::kIpv4, "192.0.2.10"},
      {"0.0.0.0", nullptr, HostKind::kIpv4, "0.0.0.0"},
      {"255.255.255.255:1161", nullptr, HostKind::kIpv4, "255.255.255.255", 1161, ':'},
      {"printer/1161", nullptr, HostKind::kName, "printer", 1161, '/'},
      {"host_name", nullptr, HostKind::kName, "host_name"},
      {"host.", nullptr, HostKind::kName, "host."},
      {"printer-3.example.org:65535", nullptr, HostKind::kName, "printer-3.example.org", 65535,
       ':'},
      {"[::1]:1161", nullptr, HostKind::kIpv6, "::1", 1161, ':'},
      {"[fe80::1%eth0]", nullptr, HostKind::kIpv6, "fe80::1%eth0"},
      {"::ffff:192.0.2.1", nullptr, HostKind::kIpv6, "::ffff:192.0.2.1"},
      {"2001:db8::7/161", nullptr, HostKind::kIpv6, "2001:db8::7", 161, '/'},
      // Digits and dots are an IPv4 address or nothing.
      {"300.1.1.1", "\"300.1.1.1\" is not an IPv4 address"},
      {"1.2.3", "\"1.2.3\" is not an IPv4 address"},
      {"01.2.3.4", "\"01.2.3.4\" is not an IPv4 address"},
      {"1.2.3.4.5", "is not an IPv4 address"},
      {"1.2.3.4.", "is not an IPv4 address"},
      {"1234", "is not an IPv4 address"},
      {"-host", "\"-host\" is not a host name: a name does not begin with '-'"},
      {"http://127.0.0.1", "\"http://127.0.0.1\": a URL is not an address"},
      {"pr inter", "\"pr inter\" is not a host name or an address: it holds a blank"},
      {"printer\n", "\"printer\\x0A\" is not a host name or an address"},
      {"a..b", "\"a..b\" is not a host name"},
      {".printer", "is not a host name"},
      {"public@printer", "is not a host name"},
      {"%2e%2e", "is not a host name"},
      {"[::1", "has no ] closing its IPv6 address"},
      {"[::1]x", "\"x\" after ] is not :PORT"},
      {"[printer]:161", "\"printer\" in brackets is not an IPv6 address"},
      {"1:2:3:4:5:6:7:8:9", "is not an IPv6 address"},
      {"fe80::1%", "is not an IPv6 address"},
      {"", "the address is empty"},
      {":99999", "\":99999\" has no host before its port"},
      {"127.0.0.1:", "the port \"\""},
      {"127.0.0.1:0", "the port \"0\""},
      {"127.0.0.1:65536", "the port \"65536\""},
      {"127.0.0.1:+161", "the port \"+161\""},
      {"printer:161:162", "is not an IPv6 address"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as all rows share the same checks.
    SCOPED_TRACE(c.text);
    AddressText address;
    std::string why;
    const bool read = ReadAddressText(c.text, &address, &why);
    if (c.why != nullptr) {
      EXPECT_FALSE(read);
      // A part of the reason is enough, so the wording after it may change without touching the
      // table.
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      // The row "printer\n" depends on this: the line feed must come out as \x0A.
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
      // The parts are not compared after a refusal, since ReadAddressText may have filled some of
      // them.
      continue;
    }
    // An unexpected refusal ends the test here, before parts that mean nothing are compared; later
    // rows are then not run.
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(address.kind, c.kind);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.portMark, c.portMark);
    // The expected flag is derived from the text itself, so the table has no column for it.
    EXPECT_EQ(address.bracketed, c.text[0] == '[');
  }
}

// A host alone, as a program that holds host and port apart checks it.
TEST(AddressText, ReadsAHostAlone) {
  HostKind kind = HostKind::kName;
  std::string why;
  EXPECT_TRUE(ReadHost("::1", &kind, &why));
  EXPECT_EQ(kind, HostKind::kIpv6);
  // |kind| still holds kIpv6 from the call before, so the next check proves that it was
  // overwritten.
  EXPECT_TRUE(ReadHost("10.0.0.1", &kind, &why));
  EXPECT_EQ(kind, HostKind::kIpv4);
  EXPECT_FALSE(ReadHost("", &kind, &why));
  // The whole reason is compared here, unlike in the table, so a change of wording breaks this
  // line.
  EXPECT_EQ(why, "no host");
  EXPECT_FALSE(ReadHost("10.0.0.1:161", &kind, &why));  // a port is no part of a host
  EXPECT_FALSE(ReadHost("a b", &kind, &why));
}

}  // namespace
}  // namespace snmp_client
