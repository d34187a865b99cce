// DateAndTime values (RFC 2579) as the element objects hand them to a host:
// the hex text that a read of an element of syntax DateAndTime leaves in its
// record, rewritten as calendar text and parsed into an OLE Automation date.
//
// Pure functions on what they are given, safe on any thread.
#pragma once

#include <string>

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

// Turns a record holding DateAndTime text into a VT_DATE (days since
// 1899-12-30, the time of day as the fraction), parsed by VarDateFromStr
// with the system default locale. A record that is no VT_BSTR or holds a
// null string, text DateAndTimeText refuses and text the date parser refuses
// are left unchanged. modified is never touched.
void DateAndTimeToDate(ValueRecord* record);

}  // namespace orvalink
