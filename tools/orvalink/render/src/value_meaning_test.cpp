// Levels against their capacity, and the names of a BITS value's bits.
#include "render/value_meaning.h"

#include <gtest/gtest.h>

#include "schema/element_definition.h"

namespace orvalink::cli {
namespace {

// In these cases a percentage needs a level of zero or more and a capacity above zero. 101787 of
// 150000 is 67.858 percent, shown as 67.
TEST(ValueMeaningTest, LevelsAgainstTheirCapacity) {
  struct Case {
    int64_t level;
    std::optional<int64_t> capacity;
    const char* text;
  };
  const Case cases[] = {
      {64, 100, "64 of 100 (64%)"},
      {101787, 150000, "101787 of 150000 (67%)"},  // rounded down
      {0, 550, "0 of 550 (0%)"},
      {-3, 100, "-3 (some remaining)"},
      {-2, 100, "-2 (unknown)"},
      {-1, std::nullopt, "-1 (other)"},
      {40, -2, "40"},  // the capacity is not known
      {40, 0, "40"},
      {40, std::nullopt, "40"},  // the capacity was not read
  };
  for (const Case& c : cases) EXPECT_EQ(LevelText(c.level, c.capacity), c.text) << c.level;
  // The pairing runs one way: the level column ending in 9 leads to its capacity in column 8,
  // while column 8 itself gives null.
  EXPECT_STREQ(CapacityOf("1.3.6.1.2.1.43.11.1.1.9"), "1.3.6.1.2.1.43.11.1.1.8");
  EXPECT_EQ(CapacityOf("1.3.6.1.2.1.43.11.1.1.8"), nullptr);
  EXPECT_TRUE(IsCapacity("1.3.6.1.2.1.43.8.2.1.9"));
  EXPECT_EQ(SpecialCapacity(-3), std::nullopt) << "-3 means something only for a level";
}

TEST(ValueMeaningTest, BitsByName) {
  LabelTable labels;
  labels.AddText(
      "1.3.6.1.2.1.25.3.5.1.2\tbit\t0\tlowPaper\n"
      "1.3.6.1.2.1.25.3.5.1.2\tbit\t2\tlowToner\n");
  const std::string oid = "1.3.6.1.2.1.25.3.5.1.2";
  auto bits = [&](const char* text, int32_t syntax = kMapSyntaxBits) {
    return BitNames(labels, oid, syntax, Value{Value::Kind::kText, 0, text});
  };
  // Bit 0 is the highest bit of the first octet: A0 is 1010 0000, so bits 0 and 2 are set.
  EXPECT_EQ(bits("A0"), (std::vector<std::string>{"lowPaper", "lowToner"}));
  // Numbering runs on across octets: 40 sets bit 1 of the second, 8 + 1 = 9, which has no label.
  EXPECT_EQ(bits("00 40"), (std::vector<std::string>{"bit9"}));
  // An empty list means no bit is set; nullopt means the value cannot be read as bits.
  EXPECT_EQ(bits("00"), std::vector<std::string>{});
  EXPECT_EQ(bits("lowPaper"), std::nullopt) << "not hex";
  EXPECT_EQ(bits("A0", kMapSyntaxOctetString), std::nullopt) << "not BITS";
}

}  // namespace
}  // namespace orvalink::cli
