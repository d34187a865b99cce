#include "device/printer_status.h"

#include <gtest/gtest.h>

namespace orvalink::cli {
namespace {

TEST(PrinterStatusTest, BitsAreReadFromHexTextOrFromTheValuesBytes) {
  struct Case {
    std::string value;
    std::vector<int> bits;
  } cases[] = {
      {"40 00", {1}},         // hex text, as the provider reads BITS
      {"C0 01", {0, 1, 15}},  // bit 0 is the first byte's highest
      {"00", {}},
      {"", {}},
      {"@", {1}},                               // the byte 0x40 as text
      {"\xe2\x82\xac", {0}},                    // the byte 0x80, read as the code page's euro sign
      {"4", {2, 3, 5}},                         // one character: the byte 0x34, not hex
      {"40 0", {2, 3, 5, 10, 11, 18, 26, 27}},  // no hex pairs: the bytes of "40 0"
  };
  for (const Case& c : cases) EXPECT_EQ(BitsSet(c.value), c.bits) << "[" << c.value << "]";
}

}  // namespace
}  // namespace orvalink::cli
