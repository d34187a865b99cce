// The value and text helpers of the element objects.
#include "elements/value_helpers.h"

#include <cstdio>
#include <vector>

#include "platform/codepage.h"

namespace orvalink {

std::optional<std::string> ToAnsi(const OLECHAR* text) {
  if (text == nullptr) return std::nullopt;
  int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::string out(static_cast<size_t>(needed), '\0');
  int written = WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), needed, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
  return out;
}

std::optional<OleString> ToWide(const char* text) {
  if (text == nullptr) return std::nullopt;
  int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return OleString();
  OleString out(static_cast<size_t>(needed), OLECHAR(0));
  int written = MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), needed);
  out.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
  return out;
}

BSTR NewBstrFromAnsi(const char* text, size_t length) {
  if (length == 0) return SysAllocStringLen(OLESTR(""), 0);
  // Every byte of the ANSI code page is one UTF-16 unit.
  int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return SysAllocStringLen(OLESTR(""), 0);
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (out == nullptr) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out, units);
  return out;
}

BSTR NewBstrFromAnsi(const char* text) {
  if (text == nullptr) return nullptr;
  std::optional<OleString> wide = ToWide(text);
  return SysAllocString(wide->c_str());
}

void ClearLists(ValueLists* lists) {
  for (ValueList& list : *lists) {
    for (ValueRecord& record : list) {
      record.modified = 0;
      VariantClear(&record.value);
    }
    list.clear();
  }
}

RecordPosition SelectRecord(const ValueLists& lists, const RowCursor* cursor) {
  if (cursor == nullptr) return RecordPosition{};
  return RecordPosition{cursor->listIndex == -1 ? 0 : cursor->listIndex, cursor->rowPosition};
}

const ValueRecord* FindRecord(const ValueLists& lists, RecordPosition where) {
  if (where.listIndex < 0 || where.listIndex >= kValueListCount || where.position < 0) {
    return nullptr;
  }
  const ValueList& list = lists[static_cast<size_t>(where.listIndex)];
  if (static_cast<size_t>(where.position) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(where.position)];
}

ValueRecord* FindRecord(ValueLists& lists, RecordPosition where) {
  return const_cast<ValueRecord*>(FindRecord(static_cast<const ValueLists&>(lists), where));
}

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
