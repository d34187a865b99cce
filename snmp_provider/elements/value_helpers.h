// The small value and text operations the element objects share: text
// between the ANSI code page and UTF-16, emptying the value lists, choosing
// the record an element addresses, and turning the hex text of a DateAndTime
// value into an OLE Automation date.
//
// Results are owned by the caller; nothing is kept between calls. All run on
// the calling element's thread and touch only what they are given.
#ifndef ORVALINK_SNMP_PROVIDER_ELEMENTS_VALUE_HELPERS_H_
#define ORVALINK_SNMP_PROVIDER_ELEMENTS_VALUE_HELPERS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "elements/row_cursor.h"
#include "platform/oleauto.h"
#include "snmp/value_list.h"

namespace orvalink {

// UTF-16 text as the platform spells it (char16_t on the stand-in, wchar_t
// on Windows).
using OleString = std::basic_string<OLECHAR>;

// text up to its first zero in the ANSI code page; a character the code page
// lacks becomes '?'. nullopt for a null text.
std::optional<std::string> ToAnsi(const OLECHAR* text);
// The reverse; nullopt for a null text.
std::optional<OleString> ToWide(const char* text);
// A new BSTR (caller frees it) holding text converted from the ANSI code
// page, length bytes of it (zeros included); null when out of memory.
BSTR NewBstrFromAnsi(const char* text, size_t length);
// Same, for zero-terminated text; null for a null text.
BSTR NewBstrFromAnsi(const char* text);

// Empties the five lists: every record is unmarked and its value cleared
// with VariantClear, in order, then the list is emptied. A list keeps its
// storage.
void ClearLists(ValueLists* lists);

// The record a value operation addresses.
struct RecordPosition {
  int32_t listIndex = 0;  // zero-based: 0 is value list 1
  int32_t position = 0;
};

// Position 0 of value list 1 without a cursor (null); otherwise the cursor's
// list (-1 read as 0) and row position. The result may lie outside the lists
// (a cursor before the first row); FindRecord tells.
RecordPosition SelectRecord(const ValueLists& lists, const RowCursor* cursor);

// The record at where, or null when the lists hold none there (including a
// list index outside 0 to 4 or a negative position).
ValueRecord* FindRecord(ValueLists& lists, RecordPosition where);
const ValueRecord* FindRecord(const ValueLists& lists, RecordPosition where);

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

#endif  // ORVALINK_SNMP_PROVIDER_ELEMENTS_VALUE_HELPERS_H_
