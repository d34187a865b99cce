// Text between the ANSI code page and UTF-16; see ansi_text.h.
#include "snmp/ansi_text.h"

#include "platform/codepage.h"

namespace orvalink {

std::optional<std::string> ToAnsi(const OLECHAR* text) {
  if (text == nullptr) return std::nullopt;
  // A source length of -1 counts the terminating zero, so "ab" needs 3 bytes and the resize below
  // cuts the result back to 2. An empty text needs 1 and ends as an empty string, not nullopt.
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
  // MultiByteToWideChar fails on a source length of 0, so empty text is answered here, without
  // reading the pointer.
  if (length == 0) return SysAllocStringLen(OLESTR(""), 0);
  // Every byte of the ANSI code page is one UTF-16 unit.
  int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  if (units <= 0) return SysAllocStringLen(OLESTR(""), 0);
  // Given no source, SysAllocStringLen reserves the units and adds the terminating zero itself;
  // the conversion below fills in only the text.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (out == nullptr) return nullptr;
  MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out, units);
  return out;
}

BSTR NewBstrFromAnsi(const char* text) {
  if (text == nullptr) return nullptr;
  // Holds a value here, since ToWide gives nullopt only for null.
  std::optional<OleString> wide = ToWide(text);
  return SysAllocString(wide->c_str());
}

}  // namespace orvalink
