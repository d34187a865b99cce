// Tests of the text conversions between the ANSI code page and UTF-16.
#include "snmp/ansi_text.h"

#include <gtest/gtest.h>

namespace orvalink {
namespace {

TEST(TextConversionTest, RoundTripsTheAnsiCodePage) {
  EXPECT_FALSE(ToAnsi(nullptr).has_value());
  EXPECT_FALSE(ToWide(nullptr).has_value());
  EXPECT_EQ(*ToWide("Tray 1 \xE9"), OLESTR("Tray 1 \u00E9"));  // 1252: e acute
  EXPECT_EQ(*ToAnsi(OLESTR("Tray 1 \u00E9")), "Tray 1 \xE9");
  EXPECT_EQ(*ToAnsi(OLESTR("\u4E00")), "?");  // not in 1252
  EXPECT_EQ(*ToAnsi(OLESTR("")), "");

  BSTR withZero = NewBstrFromAnsi("ab\0cd", 5);
  ASSERT_NE(withZero, nullptr);
  EXPECT_EQ(SysStringLen(withZero), 5u);
  SysFreeString(withZero);
}

}  // namespace
}  // namespace orvalink
