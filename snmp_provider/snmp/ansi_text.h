// Text between the ANSI code page and UTF-16: what crosses between the
// device's octet strings, the map files and the BSTRs of the host. On the
// stand-in the ANSI code page is Windows-1252, so every byte round-trips.
//
// Results are owned by the caller; nothing is kept between calls. Pure
// functions, safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/oleauto.h"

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

}  // namespace orvalink
