// libFuzzer target: DateAndTime text of arbitrary bytes through
// DateAndTimeText, and the same bytes as a BSTR record through
// DateAndTimeToDate, the way a scalar element turns what a device sent into
// a VT_DATE. Text whose fields make a date must come back as a VT_DATE of
// exactly that moment, checked against a calendar of its own; refused text
// must stay as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "snmp/ansi_text.h"
#include "snmp/date_and_time.h"

namespace {

struct Moment {
  unsigned month, day, year, hour, minute, second;
};

// The fields of DateAndTimeText's output.
bool ReadMoment(const std::string& text, Moment* m) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%u/%u/%u %u:%u:%u%c", &m->month, &m->day, &m->year, &m->hour,
                     &m->minute, &m->second, &tail) == 6;
}

// An OLE Automation date (days since 1899-12-30, not before it) as fields.
Moment FromDate(double date) {
  double whole = std::floor(date);
  long seconds = std::lround((date - whole) * 86400.0);
  long days = static_cast<long>(whole);
  if (seconds == 86400) {
    seconds = 0;
    ++days;
  }
  // Days since 1970-01-01 to the civil date (proleptic Gregorian).
  long z = days - 25569 + 719468;
  long era = z / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  Moment m;
  m.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  m.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  m.year = static_cast<unsigned>(yoe + era * 400 + (m.month <= 2 ? 1 : 0));
  m.hour = static_cast<unsigned>(seconds / 3600);
  m.minute = static_cast<unsigned>(seconds / 60 % 60);
  m.second = static_cast<unsigned>(seconds % 60);
  return m;
}

bool Same(const Moment& a, const Moment& b) {
  return a.month == b.month && a.day == b.day && a.year == b.year && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvalink;
  const std::string text(reinterpret_cast<const char*>(data), size);

  std::string rewritten = text;
  Moment moment{};
  if (!DateAndTimeText(&rewritten)) {
    if (rewritten != text) __builtin_trap();  // refused text is left alone
  } else if (!ReadMoment(rewritten, &moment) || moment.month > 255 || moment.day > 255 ||
             moment.year > 65535 || moment.hour > 255 || moment.minute > 255 ||
             moment.second > 255) {
    __builtin_trap();
  }

  // The record holds the text as a device's OCTET STRING arrives: through the
  // code page, read back up to its first zero.
  const std::string shown = text.substr(0, text.find('\0'));
  DateAndTimeFields fields;
  DATE expected = 0;
  const bool dated = DateAndTimeFieldsOf(shown, &fields) && DateOfFields(fields, &expected);
  ValueRecord record;
  BSTR value = NewBstrFromAnsi(text.data(), text.size());
  if (value == nullptr) return 0;
  V_VT(&record.value) = VT_BSTR;
  V_BSTR(&record.value) = value;
  record.modified = static_cast<uint8_t>(size & 1);
  DateAndTimeToDate(&record);
  if (record.modified != (size & 1)) __builtin_trap();

  if (V_VT(&record.value) == VT_DATE) {
    const DATE date = V_DATE(&record.value);
    if (!dated || date != expected || !std::isfinite(date)) __builtin_trap();
    // From day 0 on, where FromDate's calendar starts, the date is the fields' moment.
    const Moment fieldsMoment{fields.month, fields.day,     fields.year,
                              fields.hour,  fields.minutes, fields.seconds};
    if (date >= 0 && !Same(FromDate(date - fields.deciSeconds / 864000.0), fieldsMoment))
      __builtin_trap();
    return 0;
  }
  if (V_VT(&record.value) != VT_BSTR || V_BSTR(&record.value) != value) __builtin_trap();
  if (dated) __builtin_trap();  // fields that make a date, refused
  return 0;
}
