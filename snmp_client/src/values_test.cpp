// The value classes, bindings, addresses and targets: text forms in and out,
// the bounded reads, and the defaults the provider relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include "snmp_client/snmp.h"

namespace snmp_client {
namespace {

// Checks the client's value, address, target, binding, PDU and session classes through the public
// header. The parsers run over tables in which a null or false expectation marks input that must
// be refused, and SCOPED_TRACE names the row that failed. The binding test refills one Vb step by
// step, so its checks depend on their order. Name lookup depends on the machine, so that test
// first asks the system's resolver and skips where localhost is unknown. The session test opens a
// local port, but no test needs an agent to answer.
TEST(Oid, ParsesDottedTextAndPrintsItWithoutALeadingDot) {
  struct Case {
    const char* text;
    const char* printed;  // null: invalid
  } cases[] = {
      {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.1.0"},
      {".1.3.6.1", "1.3.6.1"},  // a leading dot is accepted
      {"1.3.4294967295", "1.3.4294967295"},
      {"0", "0"},
      {"", nullptr},  // empty
      {".", nullptr},
      {"1..3", nullptr},   // doubled dot
      {"1.3.", nullptr},   // trailing dot
      {"1.3.x", nullptr},  // not a digit
      {"1.3.-1", nullptr},
      {"1.3.4294967296", nullptr},  // above 2^32 - 1
      {" 1.3", nullptr},            // blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Oid oid(c.text);
    EXPECT_EQ(oid.valid(), c.printed != nullptr);
    // An invalid Oid must print as an empty string and not as a null pointer; EXPECT_STREQ tells
    // the two apart.
    EXPECT_STREQ(oid.get_printable(), c.printed != nullptr ? c.printed : "");
  }
  EXPECT_FALSE(Oid(static_cast<const char*>(nullptr)).valid());

  // The leading 1 and 127 repeats of ".1" make 128 ids, the most the parser takes. One more must
  // refuse the whole text instead of cutting it.
  std::string longest = "1";
  for (int i = 1; i < 128; ++i) longest += ".1";
  EXPECT_EQ(Oid(longest).len(), 128u);
  EXPECT_FALSE(Oid(longest + ".1").valid());  // 129 sub-identifiers
}

TEST(Oid, ComparesBySubIdentifier) {
  EXPECT_LT(Oid("1.3.6.1.2").compare(Oid("1.3.6.1.10")), 0);  // not by text
  EXPECT_LT(Oid("1.3.6").compare(Oid("1.3.6.0")), 0);         // a prefix first
  EXPECT_EQ(Oid("1.3.6").compare(Oid(".1.3.6")), 0);
  EXPECT_TRUE(Oid("1.3.6.1.2.1").starts_with(Oid("1.3.6.1")));
  EXPECT_TRUE(Oid("1.3.6.1").starts_with(Oid("1.3.6.1")));
  // A prefix matches whole ids: the text 1.3.6.1.2 does begin 1.3.6.1.25, but the fifth ids, 2 and
  // 25, differ.
  EXPECT_FALSE(Oid("1.3.6.1.25").starts_with(Oid("1.3.6.1.2")));
  Oid grown("1.3");
  grown += 6;
  EXPECT_EQ(grown, Oid("1.3.6"));
}

TEST(OctetStr, PrintsTextOrHex) {
  struct Case {
    std::string bytes;
    const char* printed;
  } cases[] = {
      {"HP LaserJet", "HP LaserJet"},
      {"line\r\n\tnext", "line\r\n\tnext"},  // tab, CR and LF are text
      {std::string("ab\0cd", 5), "61 62 00 63 64"},
      {"\x07\xE6\x0C\x12", "07 E6 0C 12"},
      {"caf\xE9", "63 61 66 E9"},  // any byte above 0x7E
      {"\x7F", "7F"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    OctetStr value(c.bytes);
    EXPECT_STREQ(value.get_printable(), c.printed);
    // len counts stored bytes, not printed characters, and a zero byte must not end the count: the
    // row with one in the middle has length 5 and prints as 14 characters.
    EXPECT_EQ(value.len(), c.bytes.size());
  }
  EXPECT_EQ(OctetStr("AB").get_printable_hex(), "41 42");
  EXPECT_EQ(OctetStr(static_cast<const char*>(nullptr)).len(), 0u);
}

// The rows sit on both sides of each limit: 255 passes and 256 fails, three or five numbers fail,
// and the row with a final blank shows that nothing may follow the last digit.
TEST(IpAddress, TakesADottedQuadOnly) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true}, {"255.255.255.255", true}, {"0.0.0.0", true},    {"10.0.0.256", false},
      {"10.0.0", false},  {"10.0.0.1.2", false},     {"10.0.0.1 ", false}, {"printer.local", false},
      {"", false},        {"1111.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    IpAddress ip(c.text);
    EXPECT_EQ(ip.valid(), c.valid);
    // get_printable does not look at the valid flag, so only accepted rows have a text worth
    // comparing.
    if (c.valid) {
      EXPECT_STREQ(ip.get_printable(), c.text);
    }
  }
}

// The rows expect port 161 when none is given, and otherwise a port from 1 to 65535 after a colon
// or a slash; 0 and 65536 lie just outside. An IPv6 address needs brackets before a colon port,
// since "::1" has colons of its own, but not before a slash. It prints in brackets with all eight
// groups.
TEST(GenAddress, TakesHostPortForms) {
  struct Case {
    const char* text;
    const char* resolved;  // null: invalid
  } cases[] = {
      {"127.0.0.1", "127.0.0.1:161"},
      {"127.0.0.1:1161", "127.0.0.1:1161"},
      {"127.0.0.1/1161", "127.0.0.1:1161"},
      {"[::1]:1161", "[0:0:0:0:0:0:0:1]:1161"},
      {"[::1]", "[0:0:0:0:0:0:0:1]:161"},
      {"::1", "[0:0:0:0:0:0:0:1]:161"},
      {"::1/1161", "[0:0:0:0:0:0:0:1]:1161"},
      {"127.0.0.1:", nullptr},  // empty port
      {"127.0.0.1:0", nullptr},
      {"127.0.0.1:65536", nullptr},
      {"127.0.0.1:16x", nullptr},
      {"[::1", nullptr},
      {"[::1]x", nullptr},
      {":161", nullptr},
      {"", nullptr},
      {"no-such-host.invalid", nullptr},
      // What the resolver would read as other addresses (1.2.0.3, octal).
      {"1.2.3", nullptr},
      {"01.2.3.4", nullptr},
      {"300.1.1.1", nullptr},
      {"http://127.0.0.1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GenAddress address(c.text, kAddressAuto);
    EXPECT_EQ(address.valid(), c.resolved != nullptr);
    if (c.resolved != nullptr) {
      EXPECT_EQ(address.to_string(), c.resolved);
    }
  }
  EXPECT_FALSE(GenAddress(nullptr).valid());
  EXPECT_FALSE(GenAddress("127.0.0.1", 3).valid());  // an address kind it does not know
}

// Whether the system's resolver knows name (getaddrinfo).
bool SystemResolves(const char* name) {
#if defined(_WIN32)
  // Winsock has to be started before getaddrinfo can be used; a failed start counts as a name that
  // does not resolve.
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
#endif
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, nullptr, &found) != 0) return false;
  // A successful getaddrinfo hands over a list that the caller must free, which is why the error
  // return comes before this.
  freeaddrinfo(found);
  return true;
}

TEST(GenAddress, NamesResolveThroughTheSystem) {
  if (!SystemResolves("localhost")) {
    GTEST_SKIP() << "the system's resolver does not know localhost here";
  }
  GenAddress address("localhost:162", kAddressAuto);
  ASSERT_TRUE(address.valid());
  EXPECT_EQ(address.get_port(), 162);
  // Asked separately, because a resolver that knows localhost need not accept the form with the
  // final dot. Where it does, both forms must give the same address.
  if (SystemResolves("localhost.")) {  // the absolute form of the name
    EXPECT_EQ(GenAddress("localhost.:162").to_string(), address.to_string());
  }
}

TEST(CTarget, DefaultsToVersion1OneSecondAndOneRetry) {
  CTarget target(GenAddress("127.0.0.1"));
  EXPECT_EQ(target.get_version(), version1);
  EXPECT_EQ(target.get_timeout(), 100u);
  EXPECT_EQ(target.get_retry(), 1);
  EXPECT_EQ(target.get_readcommunity().len(), 0u);  // no built-in community
  // A negative retry count must read back as 0 and not as the number passed in.
  target.set_retry(-3);
  EXPECT_EQ(target.get_retry(), 0);
  EXPECT_FALSE(CTarget().valid());
}

TEST(Vb, ReadsValuesOfTheKindItHolds) {
  Vb vb{Oid("1.3.6.1.2.1.1.5.0")};
  EXPECT_EQ(vb.get_syntax(), kSyntaxNull);
  EXPECT_EQ(vb.get_printable_value(), nullptr);
  EXPECT_STREQ(vb.get_printable_oid(), "1.3.6.1.2.1.1.5.0");

  vb.set_value(SnmpInt32(-7));
  long number = 0;
  ASSERT_EQ(vb.get_value(number), kSnmpSuccess);
  EXPECT_EQ(number, -7);
  // Starts with known text to show that a read of the wrong kind writes nothing into the buffer.
  char buffer[8] = "junk";
  EXPECT_EQ(vb.get_value(buffer, sizeof buffer), kSnmpWrongType);
  EXPECT_STREQ(buffer, "junk");

  // The largest 32-bit value would print as -1 if it were handled as a signed number, which the
  // text check below would catch.
  vb.set_value(Counter32(4294967295u));
  EXPECT_EQ(vb.get_syntax(), kSyntaxCounter32);
  EXPECT_EQ(vb.get_value(number), kSnmpWrongType);  // INTEGER only
  Gauge32 gauge;
  EXPECT_EQ(vb.get_value(gauge), kSnmpWrongType);  // same storage, other kind
  Counter32 counter;
  ASSERT_EQ(vb.get_value(counter), kSnmpSuccess);
  EXPECT_EQ(static_cast<uint32_t>(counter), 4294967295u);
  EXPECT_STREQ(vb.get_printable_value(), "4294967295");

  // The zero in the middle tells a byte copy from a string copy: EXPECT_STREQ stops there and sees
  // "ab", so memcmp compares all five bytes and text[5] is checked for the added terminator.
  const unsigned char bytes[] = {'a', 'b', 0, 'c', 'd'};
  vb.set_value(OctetStr(bytes, sizeof bytes));
  char text[260];
  ASSERT_EQ(vb.get_value(text, sizeof text), kSnmpSuccess);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(std::memcmp(text, bytes, sizeof bytes), 0);
  EXPECT_EQ(text[5], '\0');
  // Three chars hold two bytes and the terminator, so the five-byte value is cut to "ab" and the
  // status reports it.
  char tiny[3];
  EXPECT_EQ(vb.get_value(tiny, sizeof tiny), kSnmpValueTruncated);
  EXPECT_STREQ(tiny, "ab");
  // With size 0 there is no room even for the terminator, so the read is refused before anything
  // is written.
  EXPECT_EQ(vb.get_value(tiny, 0), kSnmpWrongType);
  OctetStr whole;
  ASSERT_EQ(vb.get_value(whole), kSnmpSuccess);
  EXPECT_EQ(whole.len(), 5u);
  EXPECT_STREQ(vb.get_printable_value(), "61 62 00 63 64");

  vb.set_value(IpAddress("10.0.0.1"));
  EXPECT_STREQ(vb.get_printable_value(), "10.0.0.1");
  vb.set_value(Oid("1.3.6.1.4.1.11"));
  EXPECT_STREQ(vb.get_printable_value(), "1.3.6.1.4.1.11");

  Vb copy = vb;  // deep
  // An exception drops the value and leaves only its syntax, so vb prints null while the copy
  // taken before still has its own Oid.
  vb.set_exception(kSyntaxNoSuchInstance);
  EXPECT_EQ(vb.get_syntax(), kSyntaxNoSuchInstance);
  EXPECT_EQ(vb.get_printable_value(), nullptr);
  EXPECT_STREQ(copy.get_printable_value(), "1.3.6.1.4.1.11");
}

TEST(Pdu, ReadsAndReplacesBindingsByIndex) {
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));
  pdu += Vb(Oid("1.3.6.1.2.1.1.5.0"));
  EXPECT_EQ(pdu.get_vb_count(), 2);
  Vb vb;
  ASSERT_TRUE(pdu.get_vb(vb, 1));
  EXPECT_STREQ(vb.get_printable_oid(), "1.3.6.1.2.1.1.5.0");
  // Indexes start at 0, so with two bindings 2 is the first one past the end.
  EXPECT_FALSE(pdu.get_vb(vb, 2));
  EXPECT_FALSE(pdu.get_vb(vb, -1));
  EXPECT_STREQ(vb.get_printable_oid(), "1.3.6.1.2.1.1.5.0");  // untouched
  EXPECT_TRUE(pdu.set_vb(Vb(Oid("1.3.6.1.2.1.1.3.0")), 0));
  EXPECT_FALSE(pdu.set_vb(vb, 2));
  EXPECT_STREQ(pdu[0].get_printable_oid(), "1.3.6.1.2.1.1.3.0");
  EXPECT_EQ(pdu.get_error_status(), 0);
  EXPECT_STREQ(ErrorStatusName(kErrorNoSuchName), "noSuchName");
  EXPECT_STREQ(ErrorStatusName(99), "unknown");
}

TEST(Snmp, NamesEveryStatus) {
  // A status without a text of its own would get the "unknown status" fallback, so a listed code
  // that lacks a message fails here.
  for (int status : {kSnmpSuccess, kSnmpTimeout, kSnmpSendFailed, kSnmpBadAddress,
                     kSnmpMalformedReply, kSnmpSessionFailed, kSnmpBadRequest, kSnmpReceiveFailed,
                     kSnmpWrongType, kSnmpValueTruncated}) {
    EXPECT_STRNE(Snmp::error_msg(status), "unknown status") << status;
  }
  EXPECT_STREQ(Snmp::error_msg(kSnmpTimeout), "timeout");
  EXPECT_STREQ(Snmp::error_msg(12345), "unknown status");
}

TEST(Snmp, ASessionOnAPortInUseFailsAndSaysSo) {
  int status = -100;
  Snmp first(status);
  ASSERT_EQ(status, kSnmpSuccess);
  ASSERT_NE(first.get_local_port(), 0);
  // Asking for the port the first session reports makes the clash certain without a fixed port
  // number in the test.
  Snmp second(status, first.get_local_port());
  EXPECT_EQ(status, kSnmpSessionFailed);
  Pdu pdu;
  pdu += Vb(Oid("1.3.6.1.2.1.1.1.0"));
  // The object outlives its failed opening, and a request on it must return the session's failure
  // instead of a timeout.
  EXPECT_EQ(second.get(pdu, CTarget(GenAddress("127.0.0.1"))), kSnmpSessionFailed);
  EXPECT_EQ(second.get_local_port(), 0);
}

}  // namespace
}  // namespace snmp_client
