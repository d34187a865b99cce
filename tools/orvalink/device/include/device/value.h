// Element values as the command line holds them: a VARIANT read from an
// element becomes a Value (empty, a number, text or a date).
//
// Text from the device reads as UTF-8 when its bytes are UTF-8 (DeviceText).
// The provider hands Counter32, Gauge32, TimeTicks and Unsigned32 values
// over as VT_I4 with the unsigned value's bits; the element's syntax turns
// them back into the unsigned number. A VT_DATE (a DateAndTime read from the
// device) becomes ISO 8601 local device time. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/oleauto.h"

namespace orvalink::cli {

struct Value {
  // kUnsigned: a 64-bit counter (VT_UI8), which may not fit number.
  enum class Kind { kEmpty, kNumber, kText, kDate, kUnsigned };
  Kind kind = Kind::kEmpty;
  int64_t number = 0;
  std::string text;  // kText: UTF-8; kDate: ISO 8601 text
  uint64_t unsignedNumber = 0;

  bool empty() const { return kind == Kind::kEmpty; }
  friend bool operator==(const Value&, const Value&) = default;
};

// The value of a VARIANT read from an element of the given syntax code (the
// map file's; -1 when unknown). Types other than VT_EMPTY, VT_I4, VT_UI8
// (a Counter64 read over SNMPv2c), VT_BSTR and VT_DATE read as text naming
// the type.
Value ValueFromVariant(const VARIANT& variant, int32_t syntax);

// A device's text as the provider hands it over in a BSTR: its bytes
// decoded in the ANSI code page (1252 on the stand-in, where every byte
// round-trips). When those bytes are valid UTF-8 the device meant UTF-8
// ("Büro" sent as 42 C3 BC 72 6F) and they are the text; otherwise the code
// page's reading is, as UTF-8.
std::string DeviceText(const OLECHAR* text, size_t length);

// An OLE Automation date (days since 1899-12-30, the time of day as the
// fraction's magnitude) as "YYYY-MM-DDThh:mm:ss", rounded to the second.
// Nothing for dates outside the years 100 to 9999.
std::optional<std::string> OleDateToIso(double date);

// True for the syntaxes whose values are unsigned 32-bit numbers.
bool IsUnsignedSyntax(int32_t syntax);

// True for the syntaxes that `set` sends as numbers (VT_I4).
bool IsNumberSyntax(int32_t syntax);

// The map file's keyword for a syntax code ("integer", "string"), or "" when
// the element has none.
std::string_view SyntaxName(int32_t syntax);

// The length of the UTF-8 sequence that starts text[i], or 0 when it is not
// a valid one.
size_t Utf8SequenceLength(std::string_view text, size_t i);

}  // namespace orvalink::cli
