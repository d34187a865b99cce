// DateAndTime values (RFC 2579) as the element objects hand them to a host:
// the hex text that a read of an element of syntax DateAndTime leaves in its
// record, its fields, and the OLE Automation date made from them. No text is
// parsed in the system's locale, so the same bytes give the same date under
// every locale.
//
// Pure functions on what they are given, safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/oleauto.h"
#include "snmp/value_list.h"

namespace orvalink {

// Rewrites the text form of a DateAndTime ("07 D6 03 02 0E 1E 00 00 2B 09
// 00": hex numbers separated by blanks) as "month/day/year
// hour:minute:second" ("3/2/2006 14:30:0"). A byte is formed from a token's
// first two characters, a decimal digit counting as its value and any other
// character as its code minus 55 (so only "A" to "F" give 10 to 15), taken
// modulo 256. Tokens after the eleventh are ignored. Returns false, leaving
// text unchanged, when fewer than seven tokens of at least two characters
// come first.
bool DateAndTimeText(std::string* text);

// The fields of a DateAndTime that a date is made of (the offset from UTC
// is not: the date is the device's own time).
struct DateAndTimeFields {
  uint32_t year = 0;  // bytes 0 and 1, high byte first
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minutes = 0;
  uint32_t seconds = 0;
  uint32_t deciSeconds = 0;
};

// Reads the hex text of an 8- or 11-byte DateAndTime, exactly 8 or 11
// tokens of two upper-case hex digits separated by blanks, as the SNMP
// library prints an octet string. False for any other text; *fields is
// then unspecified.
bool DateAndTimeFieldsOf(std::string_view text, DateAndTimeFields* fields);

// *date = the OLE Automation date of fields (days since 1899-12-30, the time
// of day with its deci-seconds as the fraction, whose magnitude counts for
// days before then) and true. False, *date untouched, when a field is out of
// range: a year outside 100 to 9999 (what a date can hold), a month outside 1
// to 12, a day the month does not have, an hour past 23, minutes or seconds
// past 59 (a leap second included), deci-seconds past 9.
bool DateOfFields(const DateAndTimeFields& fields, DATE* date);

// Turns a record holding the hex text of an 8- or 11-byte DateAndTime into
// a VT_DATE of its fields (DateOfFields). A record that is no VT_BSTR or
// holds a null string, and text of any other form or with a field out of
// range, are left unchanged. modified is never touched.
void DateAndTimeToDate(ValueRecord* record);

}  // namespace orvalink
