// The codec, inner layers first so the first failure points at the bug:
// lengths, integers, OIDs, then whole messages checked byte for byte
// against what net-snmp's tools sent and what snmpd answered (captured with
// `snmpget -d`, `snmpgetnext -d` and `snmpset -d` against snmpd 5.9.3).
#include "ber.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace snmp_client::ber {
namespace {

// Turns a hex dump into bytes by pairing digits in the order they appear. Characters that are not
// hex digits are skipped without breaking a pair, so "02 01", "0201" and "0 20 1" all give the
// same two bytes. An empty string gives an empty vector, and an odd digit left at the end is
// dropped.
Bytes FromHex(const char* hex) {
  Bytes out;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = hex; *p != '\0'; ++p) {
    int d = (*p >= '0' && *p <= '9')   ? *p - '0'
            : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10
            : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                                       : -1;
    // The half-built byte survives a skip, which is why spaces may fall anywhere, including where
    // two string literals are joined.
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      // Both must restart here: a kept value would carry the high digits of this byte into the
      // next one.
      value = 0;
      digits = 0;
    }
  }
  return out;
}

// Both byte strings as a hex dump, 16 to a line, with the first difference.
std::string Diff(const Bytes& got, const Bytes& want) {
  // Stops at the end of the shorter string, so when one is a prefix of the other the reported
  // offset is the shorter length. The offset is printed in decimal, while the row labels in the
  // dump are hex.
  size_t first = 0;
  while (first < got.size() && first < want.size() && got[first] == want[first]) ++first;
  auto dump = [](const Bytes& b) {
    std::string text;
    // The widest text is a row label: a newline, up to 16 hex digits of a 64-bit size_t, a colon
    // and the terminator, 19 characters in all.
    char cell[24];
    for (size_t i = 0; i < b.size(); ++i) {
      if (i % 16 == 0) {
        std::snprintf(cell, sizeof cell, "\n%04zx:", i);
        text += cell;
      }
      std::snprintf(cell, sizeof cell, " %02X", b[i]);
      text += cell;
    }
    return text;
  };
  return "first difference at byte " + std::to_string(first) + "\n got:" + dump(got) +
         "\nwant:" + dump(want);
}

// A macro, so that a failure is reported at the line of the calling test. Each argument is
// evaluated once, and binding it to a const reference keeps a temporary such as FromHex(...) alive
// until the block ends. The do/while makes it a single statement, and Diff runs only when the
// comparison fails.
#define EXPECT_BYTES(got, want)                      \
  do {                                               \
    const Bytes& got_ = (got);                       \
    const Bytes& want_ = (want);                     \
    EXPECT_TRUE(got_ == want_) << Diff(got_, want_); \
  } while (0)

// ---- lengths and TLV headers ------------------------------------------------

TEST(BerLength, EncodesInTheFewestOctets) {
  // The rows sit on both sides of the points where the encoding grows. 127 still fits the seven
  // bits of the short form; 128 does not and becomes 81 80. 255 to 256 and 65535 to 65536 each add
  // a length octet, and 16777216, which is 2^24, is the first length to need four.
  struct Case {
    size_t length;
    const char* hex;
  } cases[] = {
      {0, "00"},         {127, "7F"},         {128, "81 80"},         {255, "81 FF"},
      {256, "82 01 00"}, {65535, "82 FF FF"}, {65536, "83 01 00 00"}, {16777216, "84 01 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes out;
    EncodeLength(c.length, out);
    EXPECT_BYTES(out, FromHex(c.hex));
    // Decoding needs the content behind the length.
    if (c.length <= 65536) {
      // DecodeLength refuses a length larger than the bytes behind it, so zero bytes are added as
      // content. The limit above keeps the 2^24 row from allocating 16 MiB for this.
      Bytes framed = out;
      framed.resize(out.size() + c.length);
      Reader in(framed);
      size_t length = 0;
      ASSERT_EQ(DecodeLength(in, length), Error::kNone);
      EXPECT_EQ(length, c.length);
      // Only the length octets may be consumed; the content must still be in the reader for the
      // next layer.
      EXPECT_EQ(in.size, c.length);
    }
  }
}

TEST(BerLength, RefusesWhatItCannotTrust) {
  // These rows start at the length octet, with no tag before it. The row starting with 85 encodes
  // a length of 1 in five octets and has that one content byte behind it, so only the number of
  // length octets can cause the refusal.
  struct Case {
    const char* hex;
    Error error;
  } cases[] = {
      {"", Error::kTruncated},
      {"80 00 00", Error::kIndefiniteLength},
      {"85 00 00 00 00 01 00", Error::kLengthTooLarge},
      {"81", Error::kTruncated},                 // long form without its octet
      {"82 01", Error::kTruncated},              // one of two length octets
      {"03 00 00", Error::kTruncated},           // three claimed, two there
      {"84 FF FF FF FF 00", Error::kTruncated},  // 4 GiB claimed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    // Reader only points into the vector, so the bytes need a name here. A Reader built from the
    // temporary returned by FromHex would dangle after the statement.
    Bytes bytes = FromHex(c.hex);
    Reader in(bytes);
    size_t length = 0;
    EXPECT_EQ(DecodeLength(in, length), c.error);
  }
}

TEST(BerTlv, RefusesMultiOctetTagsAndLeavesInputOnFailure) {
  // The low five bits of 1F are all ones, which announces a tag number continued in further
  // octets.
  Bytes bytes = FromHex("1F 81 01 00");
  Reader in(bytes);
  uint8_t tag = 0;
  Reader content;
  EXPECT_EQ(DecodeTlv(in, tag, content), Error::kHighTagNumber);
  Bytes integer = FromHex("02 01 05");
  Reader in2(integer);
  EXPECT_EQ(DecodeExpected(in2, kTagOctets, content), Error::kUnexpectedTag);
  // A mismatch must not consume the element: all three bytes of 02 01 05 are still there, so a
  // caller can try another tag on the same reader.
  EXPECT_EQ(in2.size, 3u);
}

// ---- integers ---------------------------------------------------------------

TEST(BerInteger, EncodesTwosComplementMinimally) {
  // The top bit of the first content octet is the sign. 128 is 0x80 and would read back as -128,
  // so a zero octet goes in front, while -128 itself fits in the single octet 80. -129 needs FF
  // 7F. Rows must stay in the int32_t range, because each is read back through DecodeInteger.
  struct Case {
    int64_t value;
    const char* hex;
  } cases[] = {
      {0, "02 01 00"},
      {127, "02 01 7F"},
      {128, "02 02 00 80"},
      {256, "02 02 01 00"},
      {-1, "02 01 FF"},
      {-128, "02 01 80"},
      {-129, "02 02 FF 7F"},
      {INT32_MAX, "02 04 7F FF FF FF"},
      {INT32_MIN, "02 04 80 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Bytes out;
    EncodeInteger(c.value, out);
    EXPECT_BYTES(out, FromHex(c.hex));
    Reader in(out);
    int32_t back = 0;
    ASSERT_EQ(DecodeInteger(in, back), Error::kNone);
    EXPECT_EQ(back, c.value);
  }
}

TEST(BerInteger, DecodeChecksContentAndRange) {
  // The range is judged by value and not by octet count: 00 00 05 is longer than needed and still
  // gives 5, while five octets holding 2^31 are refused. The nine-octet row is 2^64, too wide even
  // for an int64_t. The value column counts only in rows that expect success.
  struct Case {
    const char* hex;
    Error error;
    int32_t value;
  } cases[] = {
      {"02 00", Error::kEmptyInteger, 0},
      {"02 05 00 80 00 00 00", Error::kIntegerOverflow, 0},  // 2^31
      {"02 05 FF 7F FF FF FF", Error::kIntegerOverflow, 0},  // -2^31 - 1
      {"02 09 01 00 00 00 00 00 00 00 00", Error::kIntegerOverflow, 0},
      {"02 03 00 00 05", Error::kNone, 5},  // redundant leading octets
      {"02 03 FF FF FE", Error::kNone, -2},
      {"02 02 00", Error::kTruncated, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    Bytes bytes = FromHex(c.hex);
    Reader in(bytes);
    int32_t value = 0;
    EXPECT_EQ(DecodeInteger(in, value), c.error);
    if (c.error == Error::kNone) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST(BerUnsigned, EncodesWithALeadingZeroAndDecodesAgentsHabits) {
  Bytes out;
  // 0xFFFFFFFF has its top bit set, so it takes five content octets, the first of them zero. The
  // tag changes with the type but the content rule stays the same.
  EncodeUnsigned(0xFFFFFFFFu, kSyntaxCounter32, out);
  EXPECT_BYTES(out, FromHex("41 05 00 FF FF FF FF"));
  // Encoders append, so without this the next comparison would also see the previous element.
  out.clear();
  // Zero still needs one content octet; an integer without content is refused on decoding.
  EncodeUnsigned(0, kSyntaxGauge32, out);
  EXPECT_BYTES(out, FromHex("42 01 00"));
  out.clear();
  EncodeUnsigned(UINT64_MAX, kSyntaxCounter64, out);
  EXPECT_BYTES(out, FromHex("46 09 00 FF FF FF FF FF FF FF FF"));

  // ParseUnsigned takes the content alone, so these rows have no tag or length. Leading zeros do
  // not count against the width: eight octets ending in 2A pass the 32-bit limit as 42. 01 00 00
  // 00 00 is 2^32, one past that limit, and the last row is 2^64, one past the 64-bit one.
  struct Case {
    const char* content;
    unsigned bits;
    Error error;
    uint64_t value;
  } cases[] = {
      {"00 FF FF FF FF", 32, Error::kNone, 0xFFFFFFFFu},
      {"FF FF FF FF", 32, Error::kNone, 0xFFFFFFFFu},  // sent as if signed
      {"01 00 00 00 00", 32, Error::kIntegerOverflow, 0},
      {"", 32, Error::kEmptyInteger, 0},
      {"00 00 00 00 00 00 00 2A", 32, Error::kNone, 42},
      {"01 00 00 00 00 00 00 00 00", 64, Error::kIntegerOverflow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Bytes bytes = FromHex(c.content);
    uint64_t value = 0;
    EXPECT_EQ(ParseUnsigned(Reader(bytes), c.bits, value), c.error);
    if (c.error == Error::kNone) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// ---- OCTET STRING, NULL, OBJECT IDENTIFIER -----------------------------------

TEST(BerOctets, EncodeAndDecodeWithLongLengths) {
  // 300 is 0x012C, which takes the long form 82 01 2C. With the tag that makes a four-byte header
  // and 304 bytes in all.
  std::string text(300, 'z');
  Bytes out;
  EncodeOctets(text.data(), text.size(), out);
  // An assertion that ends the test, since the next line takes the first four bytes by iterator
  // and needs them to exist.
  ASSERT_EQ(out.size(), 304u);
  EXPECT_BYTES(Bytes(out.begin(), out.begin() + 4), FromHex("04 82 01 2C"));
  Reader in(out);
  std::string back;
  ASSERT_EQ(DecodeOctets(in, back), Error::kNone);
  EXPECT_EQ(back, text);
  EXPECT_TRUE(in.empty());

  // The framing is valid, one content octet claimed and one present, so the refusal is about NULL
  // having content at all.
  Bytes null = FromHex("05 01 00");
  Reader nullIn(null);
  EXPECT_EQ(DecodeNull(nullIn), Error::kBadNull);
}

TEST(BerOid, EncodesBase128WithTheFirstTwoArcsJoined) {
  // The first two arcs share one sub-identifier, 40 * first + second: 1.3 gives 43, or 2B. 2.99
  // gives 179, which is 1 * 128 + 51 and so 81 33, with bit 8 marking that more octets follow.
  // 8072 is 63 * 128 + 8, hence BF 08. In the last row the joined number is above 2^32 although
  // both arcs fit 32 bits, so it needs a wider type while encoding and decoding.
  struct Case {
    const char* oid;
    const char* hex;
  } cases[] = {
      {"1.3.6.1.2.1.1.1.0", "06 08 2B 06 01 02 01 01 01 00"},
      {"1.3.6.1.4.1.8072.3.2.10", "06 0A 2B 06 01 04 01 BF 08 03 02 0A"},
      {"2.99", "06 02 81 33"},
      {"0.0", "06 01 00"},
      {"1.3.4294967295", "06 06 2B 8F FF FF FF 7F"},
      {"2.4294967295", "06 05 90 80 80 80 4F"},  // 80 + 2^32 - 1 in the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oid);
    Bytes out;
    ASSERT_EQ(EncodeOid(Oid(c.oid), out), Error::kNone);
    EXPECT_BYTES(out, FromHex(c.hex));
    Reader in(out);
    Oid back;
    ASSERT_EQ(DecodeOid(in, back), Error::kNone);
    EXPECT_EQ(back.to_string(), c.oid);
  }
  // Joining the arcs is reversible only within these limits: 1.40 would give 80, the same as 2.0,
  // and 0.40 would give 40, the same as 1.0. A lone arc has nothing to join with.
  for (const char* bad : {"1", "3.1", "1.40", "0.40"}) {
    SCOPED_TRACE(bad);
    Bytes out;
    EXPECT_EQ(EncodeOid(Oid(bad), out), Error::kBadOid);
    // The check has to come before anything is appended, or a refused OID would leave a partial
    // element in the output.
    EXPECT_TRUE(out.empty());
  }
}

TEST(BerOid, DecodeRefusesBrokenContent) {
  // The content is 128 octets, so the length itself needs the long form 81 80. The octet 2B yields
  // two arcs, which puts the total one above the limit of 128.
  std::string tooLong = "06 81 80 2B";  // 1.3 then 127 more arcs: 129 in all
  for (int i = 0; i < 127; ++i) tooLong += " 01";
  struct Case {
    std::string hex;
    Error error;
  } cases[] = {
      {"06 00", Error::kEmptyOid},
      {"06 02 2B 81", Error::kUnterminatedOid},
      {"06 07 2B 90 80 80 80 80 00", Error::kOidOverflow},  // 2^32
      {"06 0B 2B 81 81 81 81 81 81 81 81 81 01", Error::kOidOverflow},
      {tooLong, Error::kOidTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    Bytes bytes = FromHex(c.hex.c_str());
    Reader in(bytes);
    Oid oid;
    EXPECT_EQ(DecodeOid(in, oid), c.error);
  }
}

// ---- whole messages: golden packets ------------------------------------------

struct GoldenVb {
  // Dotted text, parsed by Oid when a request is built and compared with the printable OID after
  // decoding.
  const char* oid;
  uint32_t syntax;
  const char* printable;  // null: no value (NULL, an exception)
};

// One packet and the fields it must decode to. The decode test compares every field; the encode
// test uses them to build requests and takes responses from the decoded bytes. The hex is a whole
// datagram, so the outermost length has to cover the rest of it exactly.
struct Golden {
  const char* name;
  const char* hex;
  int32_t version;
  const char* community;
  // Also picks the route in the encode test: kPduResponse rows are decoded first, others are built
  // from the fields.
  uint8_t type;
  // Kept unsigned so it can be written as it appears in the hex; the PDU holds a signed number,
  // and the tests cast between the two.
  uint32_t requestId;
  // Request rows need 0 here and in the index, because the encode test does not copy either into
  // the message it builds.
  int errorStatus;
  int errorIndex;
  // In wire order; the decode test matches bindings by position.
  std::vector<GoldenVb> vbs;
};

// Has to match the 58 octets (3A) of the sysDescr answer below, character for character.
const char kSysDescrText[] = "Linux vm 6.18.44-fc-v2836 #1 SMP PREEMPT_DYNAMIC @0 x86_64";

const std::vector<Golden>& GoldenPackets() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Lengths nest, and changing a row means adjusting every enclosing one. In the first packet the
  // varbind is 0C (10 for the OID, 2 for NULL), the list 0E, the PDU 1C (6 + 3 + 3 + 16 = 28) and
  // the message 29 (3 + 8 + 30 = 41).
  static const std::vector<Golden> packets = {
      {"v1 get sysDescr (snmpget)",
       "30 29 02 01 00 04 06 68 61 72 62 6F 72 A0 1C 02 04 4C AF 2B 8A 02 01 00 02 01 00 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 01 00 05 00",
       0,
       "harbor",
       kPduGetRequest,
       0x4CAF2B8A,
       0,
       0,
       {{"1.3.6.1.2.1.1.1.0", kSyntaxNull, nullptr}}},
      {"v1 get sysDescr (snmpd's answer)",
       "30 63 02 01 00 04 06 68 61 72 62 6F 72 A2 56 02 04 4C AF 2B 8A 02 01 00 02 01 00 30 48 30"
       " 46 06 08 2B 06 01 02 01 01 01 00 04 3A 4C 69 6E 75 78 20 76 6D 20 36 2E 31 38 2E 34 34 2D"
       " 66 63 2D 76 32 38 33 36 20 23 31 20 53 4D 50 20 50 52 45 45 4D 50 54 5F 44 59 4E 41 4D 49"
       " 43 20 40 30 20 78 38 36 5F 36 34",
       0,
       "harbor",
       kPduResponse,
       0x4CAF2B8A,
       0,
       0,
       {{"1.3.6.1.2.1.1.1.0", kSyntaxOctets, kSysDescrText}}},
      {"v2c get-next hrStorageEntry (snmpgetnext)",
       "30 2A 02 01 01 04 06 68 61 72 62 6F 72 A1 1D 02 04 6B FA BD 38 02 01 00 02 01 00 30 0F 30"
       " 0D 06 09 2B 06 01 02 01 19 02 03 01 05 00",
       1,
       "harbor",
       kPduGetNextRequest,
       0x6BFABD38,
       0,
       0,
       {{"1.3.6.1.2.1.25.2.3.1", kSyntaxNull, nullptr}}},
      {"v2c get-next hrStorageEntry (snmpd's answer)",
       "30 2D 02 01 01 04 06 68 61 72 62 6F 72 A2 20 02 04 6B FA BD 38 02 01 00 02 01 00 30 12 30"
       " 10 06 0B 2B 06 01 02 01 19 02 03 01 01 01 02 01 01",
       1,
       "harbor",
       kPduResponse,
       0x6BFABD38,
       0,
       0,
       {{"1.3.6.1.2.1.25.2.3.1.1.1", kSyntaxInteger, "1"}}},
      {"v1 set sysName to a string (snmpset)",
       "30 38 02 01 00 04 0C 68 61 72 62 6F 72 2D 77 72 69 74 65 A3 25 02 04 3C 18 C5 9D 02 01 00"
       " 02 01 00 30 17 30 15 06 08 2B 06 01 02 01 01 05 00 04 09 70 72 69 6E 74 65 72 2D 37",
       0,
       "harbor-write",
       kPduSetRequest,
       0x3C18C59D,
       0,
       0,
       {{"1.3.6.1.2.1.1.5.0", kSyntaxOctets, "printer-7"}}},
      {"v1 set sysName to an integer (snmpset)",
       "30 30 02 01 00 04 0C 68 61 72 62 6F 72 2D 77 72 69 74 65 A3 1D 02 04 13 ED CE 44 02 01 00"
       " 02 01 00 30 0F 30 0D 06 08 2B 06 01 02 01 01 05 00 02 01 05",
       0,
       "harbor-write",
       kPduSetRequest,
       0x13EDCE44,
       0,
       0,
       {{"1.3.6.1.2.1.1.5.0", kSyntaxInteger, "5"}}},
      {"v1 set refused with badValue (snmpd's answer)",
       "30 30 02 01 00 04 0C 68 61 72 62 6F 72 2D 77 72 69 74 65 A2 1D 02 04 13 ED CE 44 02 01 03"
       " 02 01 01 30 0F 30 0D 06 08 2B 06 01 02 01 01 05 00 02 01 05",
       0,
       "harbor-write",
       kPduResponse,
       0x13EDCE44,
       kErrorBadValue,
       1,
       {{"1.3.6.1.2.1.1.5.0", kSyntaxInteger, "5"}}},
      {"v1 set sysName to an IpAddress (snmpset)",
       "30 33 02 01 00 04 0C 68 61 72 62 6F 72 2D 77 72 69 74 65 A3 20 02 04 16 01 33 51 02 01 00"
       " 02 01 00 30 12 30 10 06 08 2B 06 01 02 01 01 05 00 40 04 0A 00 00 01",
       0,
       "harbor-write",
       kPduSetRequest,
       0x16013351,
       0,
       0,
       {{"1.3.6.1.2.1.1.5.0", kSyntaxIpAddress, "10.0.0.1"}}},
      {"v2c noSuchObject and noSuchInstance (snmpd's answer)",
       "30 37 02 01 01 04 06 68 61 72 62 6F 72 A2 2A 02 04 36 DF 6A 96 02 01 00 02 01 00 30 1C 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 80 00 30 0C 06 08 2B 06 01 02 01 01 01 01 81 00",
       1,
       "harbor",
       kPduResponse,
       0x36DF6A96,
       0,
       0,
       {{"1.3.6.1.2.1.1.99.0", kSyntaxNoSuchObject, nullptr},
        {"1.3.6.1.2.1.1.1.1", kSyntaxNoSuchInstance, nullptr}}},
      {"v2c get-next past the end (snmpgetnext)",
       "30 23 02 01 01 04 06 68 61 72 62 6F 72 A1 16 02 04 66 C1 39 12 02 01 00 02 01 00 30 08 30"
       " 06 06 02 81 33 05 00",
       1,
       "harbor",
       kPduGetNextRequest,
       0x66C13912,
       0,
       0,
       {{"2.99", kSyntaxNull, nullptr}}},
      {"v2c endOfMibView (snmpd's answer)",
       "30 23 02 01 01 04 06 68 61 72 62 6F 72 A2 16 02 04 66 C1 39 12 02 01 00 02 01 00 30 08 30"
       " 06 06 02 81 33 82 00",
       1,
       "harbor",
       kPduResponse,
       0x66C13912,
       0,
       0,
       {{"2.99", kSyntaxEndOfMibView, nullptr}}},
      {"v2c Counter64, TimeTicks, OID (snmpd's answer)",
       "30 56 02 01 01 04 06 68 61 72 62 6F 72 A2 49 02 04 11 C3 38 2C 02 01 00 02 01 00 30 3B 30"
       " 12 06 0B 2B 06 01 02 01 1F 01 01 01 06 01 46 03 07 95 0E 30 0D 06 08 2B 06 01 02 01 01 03"
       " 00 43 01 36 30 16 06 08 2B 06 01 02 01 01 02 00 06 0A 2B 06 01 04 01 BF 08 03 02 0A",
       1,
       "harbor",
       kPduResponse,
       0x11C3382C,
       0,
       0,
       {{"1.3.6.1.2.1.31.1.1.1.6.1", kSyntaxCounter64, "496910"},
        {"1.3.6.1.2.1.1.3.0", kSyntaxTimeTicks, "54"},
        {"1.3.6.1.2.1.1.2.0", kSyntaxOid, "1.3.6.1.4.1.8072.3.2.10"}}},
      {"v1 noSuchName (snmpd's answer)",
       "30 29 02 01 00 04 06 68 61 72 62 6F 72 A2 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 05 00",
       0,
       "harbor",
       kPduResponse,
       0x3F8EDC6A,
       kErrorNoSuchName,
       1,
       {{"1.3.6.1.2.1.1.99.0", kSyntaxNull, nullptr}}},
      {"v1 Gauge32, Counter32, IpAddress, DateAndTime (snmpd's answer)",
       "30 73 02 01 00 04 06 68 61 72 62 6F 72 A2 66 02 04 61 45 74 83 02 01 00 02 01 00 30 58 30"
       " 12 06 0A 2B 06 01 02 01 02 02 01 05 01 42 04 00 98 96 80 30 11 06 0A 2B 06 01 02 01 02 02"
       " 01 0A 01 41 03 07 95 0E 30 15 06 0D 2B 06 01 02 01 04 14 01 01 7F 00 00 01 40 04 7F 00 00"
       " 01 30 18 06 09 2B 06 01 02 01 19 01 02 00 04 0B 07 EA 0C 12 0A 06 07 00 2B 00 00",
       0,
       "harbor",
       kPduResponse,
       0x61457483,
       0,
       0,
       {{"1.3.6.1.2.1.2.2.1.5.1", kSyntaxGauge32, "10000000"},
        {"1.3.6.1.2.1.2.2.1.10.1", kSyntaxCounter32, "496910"},
        {"1.3.6.1.2.1.4.20.1.1.127.0.0.1", kSyntaxIpAddress, "127.0.0.1"},
        {"1.3.6.1.2.1.25.1.2.0", kSyntaxOctets, "07 EA 0C 12 0A 06 07 00 2B 00 00"}}},
  };
  return packets;
}

// A binding with the value a golden row describes (requests carry NULL,
// INTEGER, OCTET STRING or IpAddress).
Vb MakeVb(const GoldenVb& g) {
  Vb vb{Oid(g.oid)};
  switch (g.syntax) {
    // The three cases with a value read the printable text directly, so it must not be null in
    // such rows, and an INTEGER must be text that std::stoi accepts.
    case kSyntaxInteger: vb.set_value(SnmpInt32(std::stoi(g.printable))); break;
    case kSyntaxOctets: vb.set_value(OctetStr(g.printable)); break;
    case kSyntaxIpAddress: vb.set_value(IpAddress(g.printable)); break;
    // The binding keeps only its OID, which the get and get-next rows expect to be sent as 05 00.
    // A request row of any other syntax needs its own case, or it would be built without its
    // value.
    default: break;
  }
  return vb;
}

TEST(BerMessage, GoldenPacketsDecodeLayerByLayer) {
  for (const Golden& g : GoldenPackets()) {
    SCOPED_TRACE(g.name);
    const Bytes bytes = FromHex(g.hex);
    Message message;
    // Ends the whole test on failure, since the fields of a message that did not decode say
    // nothing; later packets are then not tried.
    ASSERT_EQ(DecodeMessage(bytes.data(), bytes.size(), message), Error::kNone);
    EXPECT_EQ(message.version, g.version);
    EXPECT_EQ(message.community, g.community);
    const Pdu& pdu = message.pdu;
    EXPECT_EQ(pdu.get_type(), g.type);
    EXPECT_EQ(static_cast<uint32_t>(pdu.get_request_id()), g.requestId);
    EXPECT_EQ(pdu.get_error_status(), g.errorStatus);
    EXPECT_EQ(pdu.get_error_index(), g.errorIndex);
    // Guards the loop below, which indexes the PDU by the row's count.
    ASSERT_EQ(pdu.get_vb_count(), static_cast<int>(g.vbs.size()));
    for (size_t i = 0; i < g.vbs.size(); ++i) {
      SCOPED_TRACE(g.vbs[i].oid);
      const Vb& vb = pdu[static_cast<int>(i)];
      EXPECT_STREQ(vb.get_printable_oid(), g.vbs[i].oid);
      EXPECT_EQ(vb.get_syntax(), g.vbs[i].syntax);
      const char* printable = vb.get_printable_value();
      // NULL and the exceptions have no printable form, and the accessor must say so with a null
      // pointer and not with an empty string.
      if (g.vbs[i].printable == nullptr) {
        EXPECT_EQ(printable, nullptr);
      } else {
        ASSERT_NE(printable, nullptr);
        // Octets that are readable text print as they are, while the binary date in the last
        // packet is expected as hex pairs separated by spaces.
        EXPECT_STREQ(printable, g.vbs[i].printable);
      }
    }
  }
}

TEST(BerMessage, GoldenPacketsEncodeByteForByte) {
  for (const Golden& g : GoldenPackets()) {
    SCOPED_TRACE(g.name);
    const Bytes want = FromHex(g.hex);
    // Responses come back from their decoded form; requests are built from
    // the fields, as the session builds them.
    Message message;
    // Responses hold types that MakeVb does not build, such as Counter64 and TimeTicks, so they
    // make a round trip. The re-encoded bytes must then match what was received, including the
    // size of every length and integer.
    if (g.type == kPduResponse) {
      ASSERT_EQ(DecodeMessage(want.data(), want.size(), message), Error::kNone);
    } else {
      message.version = g.version;
      message.community = g.community;
      message.pdu.set_type(g.type);
      // The bit pattern is what counts: the ID is encoded as a signed INTEGER, and the decode test
      // casts it back.
      message.pdu.set_request_id(static_cast<int32_t>(g.requestId));
      for (const GoldenVb& vb : g.vbs) message.pdu += MakeVb(vb);
    }
    // Inner layer first: the varbind list sits at the end of the message.
    Bytes list;
    ASSERT_EQ(EncodeVbList(message.pdu.vbs(), message.version, list), Error::kNone);
    // A list longer than the packet would move the iterator below to a point before the start of
    // the vector.
    ASSERT_LE(list.size(), want.size());
    // Nothing follows the varbind list in a message, so its encoding must equal the last bytes of
    // the packet. A mismatch here points to the bindings; one only in the whole message points to
    // the PDU or message header.
    EXPECT_BYTES(list, Bytes(want.end() - static_cast<std::ptrdiff_t>(list.size()), want.end()));
    Bytes out;
    ASSERT_EQ(EncodeMessage(message, out), Error::kNone);
    EXPECT_BYTES(out, want);
  }
}

TEST(BerMessage, EveryTruncationFailsWithANamedReason) {
  for (const Golden& g : GoldenPackets()) {
    SCOPED_TRACE(g.name);
    const Bytes bytes = FromHex(g.hex);
    // Covers each proper prefix, from no bytes at all to one byte short. The outer length still
    // claims the full message, so none of them may decode.
    for (size_t n = 0; n < bytes.size(); ++n) {
      Message message;
      Error error = DecodeMessage(bytes.data(), n, message);
      ASSERT_NE(error, Error::kNone) << "prefix of " << n << " bytes decoded";
      // Checks that the reason has a name of its own and not the fallback text.
      EXPECT_STRNE(ErrorName(error), "unknown");
    }
    // The outer length is left alone, so the extra byte lies outside the message and DecodeMessage
    // itself has to notice it.
    Bytes longer = bytes;
    longer.push_back(0x00);
    Message message;
    EXPECT_EQ(DecodeMessage(longer.data(), longer.size(), message), Error::kTrailingBytes);
  }
}

TEST(BerMessage, MalformedMessagesNameTheirFault) {
  // Each row is the v1 noSuchName answer above with one thing bent.
  struct Case {
    // Where a row adds or drops a byte, every enclosing length moves with it: the row with an
    // extra byte has 2A, 1D, 0F and 0D in place of 29, 1C, 0E and 0C. That lets the outer layers
    // pass, so the error comes from the layer under test and not from a length mismatch further
    // out.
    const char* hex;
    Error error;
  } cases[] = {
      {"30 29 02 01 03 04 06 68 61 72 62 6F 72 A2 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 05 00",
       Error::kBadVersion},  // version 3 (SNMPv3) is not ours
      {"30 29 02 01 00 04 06 68 61 72 62 6F 72 A4 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 05 00",
       Error::kBadPduType},  // an SNMPv1 Trap
      {"30 29 02 01 00 04 06 68 61 72 62 6F 72 A2 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 47 00",
       Error::kUnexpectedTag},  // an unknown value type
      {"30 29 02 01 00 04 06 68 61 72 62 6F 72 A2 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 06 08 2B 06 01 02 01 01 63 00 40 00",
       Error::kBadIpAddress},  // an IpAddress of no octets
      {"30 29 02 01 00 04 06 68 61 72 62 6F 72 A2 1C 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0E 30"
       " 0C 04 08 2B 06 01 02 01 01 63 00 05 00",
       Error::kUnexpectedTag},  // a name that is not an OID
      {"30 2A 02 01 00 04 06 68 61 72 62 6F 72 A2 1D 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0F 30"
       " 0D 06 08 2B 06 01 02 01 01 63 00 05 00 00",
       Error::kTrailingBytes},  // a byte after the varbind's value
      {"30 28 02 01 00 04 06 68 61 72 62 6F 72 A2 1B 02 04 3F 8E DC 6A 02 01 02 02 01 01 30 0D 30"
       " 0B 06 08 2B 06 01 02 01 01 63 00 05",
       Error::kTruncated},  // a value header without its length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    const Bytes bytes = FromHex(c.hex);
    Message message;
    EXPECT_EQ(DecodeMessage(bytes.data(), bytes.size(), message), c.error);
  }
}

TEST(BerMessage, EncodeRefusesWhatAVersionCannotCarry) {
  // The version starts at 0, SNMPv1, which has no Counter64.
  Message message;
  message.pdu.set_type(kPduResponse);
  Vb vb{Oid("1.3.6.1.2.1.1.3.0")};
  vb.set_value(Counter64(5));
  message.pdu += vb;
  Bytes out;
  EXPECT_EQ(EncodeMessage(message, out), Error::kBadValue);
  // The value sits in the innermost layer, yet the failure must leave the caller's buffer
  // untouched, without the headers of the layers around it.
  EXPECT_TRUE(out.empty());
  // The same message with only the version changed now encodes, which shows that the version alone
  // caused the refusal.
  message.version = 1;
  EXPECT_EQ(EncodeMessage(message, out), Error::kNone);

  // Replaces the Counter64 in place, so the binding now carries an exception, which SNMPv1 cannot
  // express either.
  message.pdu.vbs()[0].set_exception(kSyntaxEndOfMibView);
  message.version = 0;
  // Drops the bytes left by the successful encoding above.
  out.clear();
  EXPECT_EQ(EncodeMessage(message, out), Error::kBadValue);
  // Neither 0 nor 1, so the version itself must be named as the fault, not the value it would have
  // to carry.
  message.version = 2;
  EXPECT_EQ(EncodeMessage(message, out), Error::kBadVersion);
}

}  // namespace
}  // namespace snmp_client::ber
