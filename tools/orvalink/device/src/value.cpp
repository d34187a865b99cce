/*
 * Converts the VARIANTs that the provider returns into the tool's own Value. ValueFromVariant
 * chooses by the variant's type and uses the element's syntax only to decide whether a 32-bit
 * number is unsigned. Strings go through DeviceText, which recovers UTF-8 that was decoded with
 * the wrong code page, and dates through OleDateToIso.
 */
#include "device/value.h"

#include <cmath>
#include <cstdio>

#include "host/variant.h"
#include "platform/codepage.h"
#include "schema/element_definition.h"

namespace orvalink::cli {
namespace {

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  // Counts from 0000-03-01 instead. With years that begin in March, the leap day comes last and
  // needs no special case.
  days += 719468;
  // An era is 400 years, or 146097 days. The subtraction makes the division round down for
  // negative days, so dayOfEra is never negative.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March = 0, so 10 and 11 are January and February of the next civil year. Day
  // 0 gives era 4, year 369 of the era, day 306 and month index 10: 1970-01-01.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

constexpr int64_t kOleEpochToUnixDays = 25569;  // 1899-12-30 to 1970-01-01

}  // namespace

// Returns the length of the sequence that starts at i, or 0 if the lead byte is no lead, the text
// ends too soon or a continuation byte is missing. The index i must lie inside the text. For
// "\xe2\x82\xac" the result is 3.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  if (length == 2 && lead < 0xC2) return 0;  // overlong
  return length;
}

namespace {

// Whether every byte of text belongs to a valid UTF-8 sequence.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

// Under Windows-1252 the bytes C3 A9 arrive as two characters; encoding them again gives C3 A9,
// which is valid UTF-8 for "é", so the bytes are returned. A lone E9 is not valid UTF-8, and the
// decoded text stands.
std::string DeviceText(const OLECHAR* text, size_t length) {
  std::string decoded = host::BstrToUtf8(text, length);
  bool ascii = true;
  for (size_t i = 0; i < length; ++i) ascii = ascii && text[i] < 0x80;
  if (ascii || length > (1u << 20)) return decoded;
  // The bytes the device sent: the code page's decoding undone.
  const auto* wide = reinterpret_cast<LPCWCH>(text);
  BOOL lossy = FALSE;
  // The flag stops look-alike characters from being substituted. A character outside the code page
  // sets lossy instead, and then the original bytes cannot be recovered.
  int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(length),
                                 nullptr, 0, nullptr, &lossy);
  if (size <= 0 || lossy) return decoded;
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(length), bytes.data(),
                      size, nullptr, &lossy);
  return !lossy && IsUtf8(bytes) ? bytes : decoded;
}

bool IsUnsignedSyntax(int32_t syntax) {
  return syntax == kMapSyntaxCounter32 || syntax == kMapSyntaxGauge32 ||
         syntax == kMapSyntaxTimeTicks || syntax == kMapSyntaxUnsigned32;
}

bool IsNumberSyntax(int32_t syntax) {
  return syntax == kMapSyntaxInteger || IsUnsignedSyntax(syntax);
}

std::string_view SyntaxName(int32_t syntax) { return KeywordText(SyntaxKeywords(), syntax); }

std::optional<std::string> OleDateToIso(double date) {
  if (!std::isfinite(date)) return std::nullopt;
  // The integer part counts days (also below zero); the time of day is the
  // fraction's magnitude, so -1.25 is 1899-12-29 06:00.
  double wholeDays = std::trunc(date);
  // Keeps the conversions to integers below in range; the last day of 9999 is 2958465.
  if (std::fabs(wholeDays) > 3.0e6) return std::nullopt;
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(date - wholeDays) * 86400.0));
  auto days = static_cast<int64_t>(wholeDays);
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  // The OLE date 25569.5 becomes Unix day 0 with 43200 seconds: 1970-01-01T12:00:00.
  CivilFromDays(days - kOleEpochToUnixDays, &year, &month, &day);
  // Up to 9999 the year fits the four digits of the format.
  if (year < 100 || year > 9999) return std::nullopt;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(year), month,
                day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return std::string(text);
}

Value ValueFromVariant(const VARIANT& variant, int32_t syntax) {
  Value value;
  switch (V_VT(&variant)) {
    case VT_EMPTY: break;
    case VT_I4:
      value.kind = Value::Kind::kNumber;
      // VT_I4 is signed, but the syntax may say otherwise: a Counter32 of 4294967295 arrives as -1
      // and is widened through uint32_t to get its value back.
      value.number = IsUnsignedSyntax(syntax)
                         ? static_cast<int64_t>(static_cast<uint32_t>(V_I4(&variant)))
                         : static_cast<int64_t>(V_I4(&variant));
      break;
    case VT_UI8:
      value.kind = Value::Kind::kUnsigned;
      value.unsignedNumber = V_UI8(&variant);
      break;
    case VT_BSTR: {
      value.kind = Value::Kind::kText;
      BSTR text = V_BSTR(&variant);
      // A null BSTR is a valid empty string, so the value stays text without content.
      if (text != nullptr) value.text = DeviceText(text, SysStringLen(text));
      break;
    }
    case VT_DATE:
      if (auto iso = OleDateToIso(V_DATE(&variant))) {
        value.kind = Value::Kind::kDate;
        value.text = *iso;
      } else {
        value.kind = Value::Kind::kText;
        value.text = "(date out of range)";
      }
      break;
    default:
      // An unexpected type is shown rather than dropped: VT_BOOL gives "(VARIANT type 11)".
      value.kind = Value::Kind::kText;
      value.text = "(VARIANT type " + std::to_string(V_VT(&variant)) + ")";
      break;
  }
  return value;
}

}  // namespace orvalink::cli
