#include "render/value_text.h"

#include <gtest/gtest.h>

#include "host/variant.h"
#include "schema/element_definition.h"

namespace orvalink::cli {
namespace {

TEST(ValueTextTest, OleDatesAsIso) {
  struct Case {
    double date;
    const char* iso;
  };
  const Case cases[] = {
      {0.0, "1899-12-30T00:00:00"},
      {38778.604166666664, "2006-03-02T14:30:00"},
      {46374.4376736111, "2026-12-18T10:30:15"},
      {36525.99998, "1999-12-31T23:59:58"},    // rounds to the second
      {36525.9999999, "2000-01-01T00:00:00"},  // and carries into the next day
      {-1.25, "1899-12-29T06:00:00"},          // before the epoch the fraction is still the time
      {60.0, "1900-02-28T00:00:00"},
      {2958465.0, "9999-12-31T00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(OleDateToIso(c.date), c.iso) << c.date;
  EXPECT_FALSE(OleDateToIso(-700000.0));  // before the year 100
  EXPECT_FALSE(OleDateToIso(1e300));
}

TEST(ValueTextTest, VariantsByTypeAndSyntax) {
  host::Variant minusOne(int32_t{-1});
  EXPECT_EQ(ValueFromVariant(*minusOne.get(), kMapSyntaxInteger).number, -1);
  // Counters, gauges and time ticks travel as VT_I4 with the unsigned bits.
  for (int32_t syntax :
       {kMapSyntaxCounter32, kMapSyntaxGauge32, kMapSyntaxTimeTicks, kMapSyntaxUnsigned32}) {
    EXPECT_EQ(ValueFromVariant(*minusOne.get(), syntax).number, 4294967295) << syntax;
  }
  host::Variant text("Tray 2");
  Value value = ValueFromVariant(*text.get(), kMapSyntaxOctetString);
  EXPECT_EQ(value.kind, Value::Kind::kText);
  EXPECT_EQ(value.text, "Tray 2");
  EXPECT_TRUE(ValueFromVariant(*host::Variant().get(), kMapSyntaxInteger).empty());

  VARIANT date;
  VariantInit(&date);
  V_VT(&date) = VT_DATE;
  V_DATE(&date) = 38778.604166666664;
  value = ValueFromVariant(date, kMapSyntaxDateAndTime);
  EXPECT_EQ(value.kind, Value::Kind::kDate);
  EXPECT_EQ(value.text, "2006-03-02T14:30:00");

  // A Counter64 over SNMPv2c: all 64 bits, as a number in text and JSON.
  VARIANT counter;
  VariantInit(&counter);
  V_VT(&counter) = VT_UI8;
  V_UI8(&counter) = 18446744073709551615ull;
  value = ValueFromVariant(counter, kMapSyntaxCounter64);
  EXPECT_EQ(value.kind, Value::Kind::kUnsigned);
  EXPECT_EQ(ValueCell(value, kMapSyntaxCounter64), "18446744073709551615");
  EXPECT_EQ(JsonText(JsonValue(value), true), "18446744073709551615\n");
}

TEST(ValueTextTest, CellsAndTimeTicks) {
  Value ticks{Value::Kind::kNumber, 31046713, ""};
  EXPECT_EQ(ValueCell(ticks, kMapSyntaxTimeTicks), "31046713 (3d 14:14:27)");
  EXPECT_EQ(ValueCell(ticks, kMapSyntaxInteger), "31046713");
  EXPECT_EQ(ValueCell(Value(), kMapSyntaxInteger), "");
}

TEST(ValueTextTest, TerminalTextCannotControlTheTerminal) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"Tray 2", "Tray 2"},
      {"a\x1b[31mred", "a\\x1B[31mred"},  // an escape sequence
      {"two\nlines\r\t", "two\\x0Alines\\x0D\\x09"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
      {"\xc2\x9b"
       "2J",
       "\\u009B2J"},            // a C1 control
      {"bad\xff", "bad\\xFF"},  // not UTF-8
      {"\x7f", "\\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForTerminal(c.text), c.shown) << c.shown;
}

TEST(ValueTextTest, PageLinesHaveBlanksForLineBreaks) {
  EXPECT_EQ(EscapeForLine(" Tray 2\r\nManual\tfeed\n"), "Tray 2  Manual feed");
  EXPECT_EQ(EscapeForLine("a\x1b[31m\\\x7f\xff"), "a\\x1B[31m\\\\\\x7F\\xFF");
  EXPECT_EQ(EscapeForLine("\r\n"), "");
}

// The provider decodes a device's bytes in code page 1252; bytes that were
// UTF-8 are recovered, others keep the code page's reading.
TEST(ValueTextTest, DeviceTextThatWasUtf8ReadsAsUtf8) {
  struct Case {
    std::u16string decoded;  // what the provider's 1252 decoding gives
    std::string shown;
  };
  const Case cases[] = {
      {u"B\u00C3\u00BCro", "B\xC3\xBCro"},                    // 42 C3 BC 72 6F: UTF-8 "Büro"
      {u"B\u00FCro", "B\xC3\xBCro"},                          // 42 FC 72 6F: 1252 "Büro"
      {u"\u00C3\u00A9t\u00C3", "\xC3\x83\xC2\xA9t\xC3\x83"},  // C3 A9 74 C3: cut UTF-8 stays 1252
      {u"plain", "plain"},
      {u"\u20AC 5", "\xE2\x82\xAC 5"},  // 80 20 35: 1252's euro sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceText(reinterpret_cast<const OLECHAR*>(c.decoded.data()), c.decoded.size()),
              c.shown);
  }
}

TEST(ValueTextTest, JsonValuesKeepTheirType) {
  EXPECT_EQ(JsonText(JsonValue(Value()), true), "null\n");
  EXPECT_EQ(JsonText(JsonValue(Value{Value::Kind::kNumber, 4294967295, ""}), true), "4294967295\n");
  EXPECT_EQ(JsonText(JsonValue(Value{Value::Kind::kDate, 0, "2026-12-18T10:30:15"}), true),
            "\"2026-12-18T10:30:15\"\n");
}

// A device's text reaches the JSON escaped, and bytes that are not UTF-8
// print as U+FFFD instead of ending the program.
TEST(ValueTextTest, JsonTextEscapesAndReplacesBadBytes) {
  Json text = std::string("a\"b\\c\n\x01\x1b[31m/\xc3\xa9\xff");
  EXPECT_EQ(JsonText(text, true), "\"a\\\"b\\\\c\\n\\u0001\\u001b[31m/\xc3\xa9\xef\xbf\xbd\"\n");
  Json document = JsonDocument();
  document["device"] = "10.0.0.5";
  EXPECT_EQ(JsonText(document), "{\n  \"outputVersion\": 2,\n  \"device\": \"10.0.0.5\"\n}\n");
}

}  // namespace
}  // namespace orvalink::cli
