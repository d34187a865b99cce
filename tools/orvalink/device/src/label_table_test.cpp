#include "device/label_table.h"

#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

TEST(LabelTableTest, NamesValuesBitsAndOidsOfTheDefaultMaps) {
  LabelTable labels = LabelTable::Load(std::string(ORVALINK_SOURCE_DIR) + "/maps");
  ASSERT_GT(labels.size(), 100u);
  ASSERT_NE(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 21), nullptr);
  EXPECT_EQ(*labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 21), "tonerCartridge");
  ASSERT_NE(labels.BitName("1.3.6.1.2.1.25.3.5.1.2", 2), nullptr);
  EXPECT_EQ(*labels.BitName("1.3.6.1.2.1.25.3.5.1.2", 2), "lowToner");
  EXPECT_EQ(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5", 9999), nullptr);
  EXPECT_EQ(labels.EnumName("1.3.6.1.2.1.43.11.1.1.5.1", 21), nullptr) << "an OID is matched whole";
  EXPECT_EQ(labels.BitName("1.3.6.1.2.1.43.11.1.1.5", 21), nullptr) << "kinds are apart";
}

TEST(LabelTableTest, TheFirstNameOfAValueHoldsAndBadLinesAreLeftOut) {
  LabelTable labels;
  labels.AddText(
      "# comment\n1.3.6.1\tenum\t3\tidle\r\n1.3.6.1\tenum\t3\tlater\nnot a "
      "line\n\n1.3.6.1\toid\t1.3.6\tx");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(*labels.EnumName("1.3.6.1", 3), "idle");
  EXPECT_EQ(*labels.Find("1.3.6.1", LabelKind::kOid, "1.3.6"), "x")
      << "the last line without a line end";
}

}  // namespace
}  // namespace orvalink::cli
