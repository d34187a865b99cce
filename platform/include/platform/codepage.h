// Conversion between 8-bit text and UTF-16 in a code page.
//
// The ANSI code page (CP_ACP) of the stand-in is Windows-1252 whatever the
// C locale says, as Wine reports under the C and C.UTF-8 locales: every byte
// maps to one UTF-16 unit and back, so runs on Linux and Windows agree.
// CP_UTF8 is also understood. On Windows this header includes <windows.h>.
// Thread-safe.
#pragma once

#include "platform/com.h"

#ifndef _WIN32

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400

extern "C" {

// Converts cbMultiByte bytes (-1: up to and including the terminator) of
// lpMultiByteStr to UTF-16 in lpWideCharStr (room for cchWideChar units).
// Returns the units written, or with cchWideChar 0 the units needed, both
// counting the terminator when it was part of the input; 0 on failure with
// the last error ERROR_INSUFFICIENT_BUFFER (output too small),
// ERROR_INVALID_PARAMETER (null input, unknown code page or cbMultiByte 0).
// Differs: code pages other than CP_ACP (1252) and CP_UTF8 are refused, and
// in UTF-8 an invalid sequence gives U+FFFD unless MB_ERR_INVALID_CHARS.
PLATFORM_API int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
                                     int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
// The reverse conversion, with the same counting rules. A character that
// 1252 lacks becomes lpDefaultChar's first byte, or '?' when it is null, and
// sets *lpUsedDefaultChar (when given) to TRUE. Differs: no "best fit"
// (Windows turns some letters into their plain form, U+0100 into 'A'); each
// unit of a surrogate pair becomes one '?'. For CP_UTF8 lpDefaultChar and
// lpUsedDefaultChar must be null (ERROR_INVALID_PARAMETER otherwise), as on
// Windows; a lone surrogate becomes U+FFFD.
PLATFORM_API int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                     int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                     LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar);
// The ANSI code page: 1252.
PLATFORM_API UINT GetACP(void);

}  // extern "C"

#endif  // !_WIN32
