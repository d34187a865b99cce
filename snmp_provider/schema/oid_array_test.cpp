/*
 * Pins down how OID text is read and written and how OIDs are ordered, calling the free functions
 * directly. The parsing cases fix a lenient number reader whose only refusals here are an empty
 * and a null text, which differ in what they leave in the target. The formatting and comparison
 * cases build their OIDs from component lists, so they do not lean on the parser.
 */
#include "schema/oid_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvalink {
namespace {

// An empty OID has null components and a count of 0, which makes an empty range and so an empty
// vector.
std::vector<uint32_t> Components(const OidArray& oid) {
  return std::vector<uint32_t>(oid.components(), oid.components() + oid.count());
}

TEST(ParseOidTest, ReadsEachPieceAsCDecimalConversion) {
  struct Case {
    const char* text;
    std::vector<uint32_t> components;
  } cases[] = {
      {"1.3.6.1.2.1.43", {1, 3, 6, 1, 2, 1, 43}},
      {"7", {7}},
      {"abc", {0}},  // no leading digits
      {"4294967295", {4294967295u}},
      {"4294967296", {0}},       // wraps in 32 bits
      {"-1", {4294967295u}},     // a sign, then wrap-around
      {" 1.\t3.+6", {1, 3, 6}},  // leading white space and a plus sign
      {"1.3x.6", {1, 3, 6}},     // digits up to the first non-digit
      {"1..3", {1, 0, 3}},       // doubled dot: the missing component is 0
      {".1", {0, 1}},            // leading dot
      {"1.", {1, 0}},            // trailing dot
      {".", {0, 0}},
  };
  for (const Case& c : cases) {
    OidArray oid;
    EXPECT_TRUE(ParseOid(c.text, &oid)) << c.text;
    EXPECT_EQ(Components(oid), c.components) << c.text;
  }
}

TEST(ParseOidTest, EmptyTextEmptiesTheOidAndFails) {
  // Starts filled, so that the clearing is seen and not just an untouched empty OID.
  OidArray oid{1, 2};
  EXPECT_FALSE(ParseOid("", &oid));
  EXPECT_TRUE(oid.empty());
  EXPECT_EQ(oid.components(), nullptr);
}

TEST(ParseOidTest, NoTextFailsAndLeavesTheOid) {
  OidArray oid{1, 2};
  EXPECT_FALSE(ParseOid(static_cast<const char*>(nullptr), &oid));
  EXPECT_EQ(oid, (OidArray{1, 2}));
}

TEST(OidTextTest, DottedDecimalWithoutTrailingDot) {
  struct Case {
    OidArray oid;
    std::string text;
  } cases[] = {
      {{1, 3, 6, 1, 4, 1, 2, 3, 0}, "1.3.6.1.4.1.2.3.0"},
      {{}, ""},
      {{4294967295u}, "4294967295"},
      {{0, 0}, "0.0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OidText(c.oid), c.text);
    // The length leaves out the terminating null: {0, 0} gives 3 for "0.0".
    EXPECT_EQ(OidTextLength(c.oid), c.text.size()) << c.text;
  }
}

TEST(OidTextTest, FormatRefusesABufferTooSmallInsteadOfCutting) {
  OidArray oid{1, 3, 6, 1};  // "1.3.6.1": 7 characters
  char buffer[8];
  EXPECT_TRUE(FormatOidText(oid, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "1.3.6.1");
  // Seven bytes hold the characters but not the terminating null, and the earlier text must not
  // remain in the buffer.
  EXPECT_FALSE(FormatOidText(oid, buffer, 7));
  EXPECT_STREQ(buffer, "");
}

TEST(CompareOidsTest, EqualityAndPrefix) {
  OidArray table{1, 3, 6, 1, 2, 1, 43, 11};
  OidArray cell{1, 3, 6, 1, 2, 1, 43, 11, 1, 1, 6, 1, 1};
  OidArray other{1, 3, 6, 1, 2, 1, 43, 1};
  EXPECT_TRUE(IsOidPrefix(table, cell));
  // Both have eight components and part at the last, 11 against 1.
  EXPECT_FALSE(IsOidPrefix(table, other));
  EXPECT_FALSE(IsOidPrefix(cell, table));  // longer than the OID
  EXPECT_TRUE(IsOidPrefix(table, table));
  EXPECT_TRUE(IsOidPrefix(OidArray{}, table));

  EXPECT_FALSE(OidsEqual(OidArray{1, 3, 6}, OidArray{1, 3, 6, 0}));
  EXPECT_TRUE(OidsEqual(OidArray{1, 3, 6}, OidArray{1, 3, 6}));
  EXPECT_TRUE(OidsEqual(OidArray{}, OidArray{}));
  EXPECT_FALSE(OidsEqual(OidArray{1, 3, 7}, OidArray{1, 3, 6}));
}

TEST(CompareOidsTest, LimitAndOrder) {
  OidArray a{1, 3, 6, 1};
  OidArray b{1, 3, 6, 2};
  // A limit of 3 looks at 1.3.6 alone, so the differing fourth component goes unseen.
  EXPECT_EQ(CompareOids(a, b, 3), 0);
  EXPECT_LT(CompareOids(a, b, 4), 0);
  EXPECT_GT(CompareOids(b, a, 4), 0);
  // Both shorter than the limit: zero only when equal.
  EXPECT_EQ(CompareOids(a, a, 10), 0);
  EXPECT_NE(CompareOids(a, OidArray{1, 3, 6}, 10), 0);
  // Components differing by 2^31 or more still compare by their order.
  EXPECT_LT(CompareOids(OidArray{0}, OidArray{4294967295u}, 1), 0);
}

}  // namespace
}  // namespace orvalink
