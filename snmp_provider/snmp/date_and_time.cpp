// DateAndTime text and dates; see date_and_time.h.
#include "snmp/date_and_time.h"

#include <cstdio>
#include <optional>

#include "snmp/ansi_text.h"

namespace orvalink {

namespace {

// A character of a DateAndTime token: a decimal digit is its value, anything
// else its code minus 55 ("A" is 10).
int HexDigitValue(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') ? u - '0' : u - 55;
}

constexpr size_t kDateAndTimeBytes = 11;  // RFC 2579 DateAndTime, with the UTC offset
constexpr size_t kDateAndTimeNeeded = 7;  // year to seconds

}  // namespace

bool DateAndTimeText(std::string* text) {
  unsigned bytes[kDateAndTimeBytes] = {};
  size_t count = 0;
  size_t at = 0;
  const std::string& in = *text;
  while (count < kDateAndTimeBytes && at < in.size()) {
    if (in[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = in.find(' ', at);
    if (end == std::string::npos) end = in.size();
    if (end - at < 2) break;
    int value = 16 * HexDigitValue(in[at]) + HexDigitValue(in[at + 1]);
    bytes[count++] = static_cast<unsigned char>(value);
    at = end;
  }
  if (count < kDateAndTimeNeeded) return false;
  char out[64];
  std::snprintf(out, sizeof out, "%u/%u/%u %u:%u:%u", bytes[2], bytes[3], bytes[0] * 256 + bytes[1],
                bytes[4], bytes[5], bytes[6]);
  *text = out;
  return true;
}

void DateAndTimeToDate(ValueRecord* record) {
  if (V_VT(&record->value) != VT_BSTR || V_BSTR(&record->value) == nullptr) return;
  std::optional<std::string> text = ToAnsi(V_BSTR(&record->value));
  if (!text || !DateAndTimeText(&*text)) return;
  std::optional<OleString> wide = ToWide(text->c_str());
  DATE date = 0;
  if (FAILED(VarDateFromStr(wide->data(), LOCALE_SYSTEM_DEFAULT, 0, &date))) return;
  VariantClear(&record->value);
  V_VT(&record->value) = VT_DATE;
  V_DATE(&record->value) = date;
}

}  // namespace orvalink
