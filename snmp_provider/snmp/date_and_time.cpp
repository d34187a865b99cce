// DateAndTime text and dates; see date_and_time.h.
#include "snmp/date_and_time.h"

#include <cstdio>
#include <optional>

#include "calendar/automation_date.h"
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

namespace {

// The value of an upper-case hex digit, or -1.
int UpperHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr size_t kShortDateAndTimeBytes = 8;  // without the UTC offset

}  // namespace

bool DateAndTimeFieldsOf(std::string_view text, DateAndTimeFields* fields) {
  unsigned bytes[kDateAndTimeBytes] = {};
  size_t count = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    if (count == kDateAndTimeBytes || at + 2 > text.size()) return false;
    int high = UpperHexValue(text[at]);
    int low = UpperHexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    if (at + 2 < text.size() && text[at + 2] != ' ') return false;  // a token of two digits only
    bytes[count++] = static_cast<unsigned>(16 * high + low);
    at += 2;
  }
  if (count != kShortDateAndTimeBytes && count != kDateAndTimeBytes) return false;
  fields->year = bytes[0] * 256 + bytes[1];
  fields->month = bytes[2];
  fields->day = bytes[3];
  fields->hour = bytes[4];
  fields->minutes = bytes[5];
  fields->seconds = bytes[6];
  fields->deciSeconds = bytes[7];
  return true;
}

bool DateOfFields(const DateAndTimeFields& f, DATE* date) {
  // Each field is a byte (the year two), so each fits an int.
  const calendar::CivilMoment moment{f.year,
                                     static_cast<int>(f.month),
                                     static_cast<int>(f.day),
                                     static_cast<int>(f.hour),
                                     static_cast<int>(f.minutes),
                                     static_cast<int>(f.seconds),
                                     static_cast<int>(f.deciSeconds)};
  if (!calendar::HoldsMoment(moment)) return false;
  *date = calendar::AutomationDate(moment);
  return true;
}

void DateAndTimeToDate(ValueRecord* record) {
  if (V_VT(&record->value) != VT_BSTR || V_BSTR(&record->value) == nullptr) return;
  std::optional<std::string> text = ToAnsi(V_BSTR(&record->value));
  DateAndTimeFields fields;
  DATE date = 0;
  if (!text || !DateAndTimeFieldsOf(*text, &fields) || !DateOfFields(fields, &date)) return;
  VariantClear(&record->value);
  V_VT(&record->value) = VT_DATE;
  V_DATE(&record->value) = date;
}

}  // namespace orvalink
