// The event log and system message texts.
//
// The stand-in writes event-log reports to syslog (facility LOG_USER, the
// source name as ident) and takes system message texts from the C library's
// strerror. GetLastError and SetLastError are declared in platform/com.h,
// which this header includes, with the Win32 error codes. On Windows this
// header includes <windows.h>. Thread-safe.
#pragma once

#include <cstdarg>

#include "platform/com.h"

#ifndef _WIN32

#define EVENTLOG_SUCCESS 0x0000
#define EVENTLOG_ERROR_TYPE 0x0001
#define EVENTLOG_WARNING_TYPE 0x0002
#define EVENTLOG_INFORMATION_TYPE 0x0004
#define EVENTLOG_AUDIT_SUCCESS 0x0008
#define EVENTLOG_AUDIT_FAILURE 0x0010

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

typedef PVOID PSID;

extern "C" {

// A handle for reporting events under lpSourceName; lpUNCServerName must be
// null (the local machine). Null and ERROR_INVALID_PARAMETER otherwise.
PLATFORM_API HANDLE RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
// Writes one syslog line,
// "<source>: event 0x<id> (category <c>): <string 1> | <string 2> ...",
// at LOG_ERR, LOG_WARNING or LOG_INFO after wType. Raw data and the user SID
// are ignored. FALSE and ERROR_INVALID_HANDLE for a handle not from
// RegisterEventSourceA.
PLATFORM_API BOOL ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID,
                               PSID lpUserSid, WORD wNumStrings, DWORD dwDataSize,
                               LPCSTR* lpStrings, LPVOID lpRawData);
PLATFORM_API BOOL DeregisterEventSource(HANDLE hEventLog);

// With FORMAT_MESSAGE_FROM_SYSTEM: writes the text of the Win32 error code
// dwMessageId (as GetLastError gives it, see platform/com.h) to lpBuffer
// (room for nSize characters) followed by "\r\n" as Windows' texts are, or
// without the line end when the width bits are FORMAT_MESSAGE_MAX_WIDTH_MASK.
// Returns the characters written without the terminator; 0 with
// ERROR_INSUFFICIENT_BUFFER when it does not fit, ERROR_MR_MID_NOT_FOUND for
// a code without a text. Differs: the text is the C library's strerror text
// (in English whatever dwLanguageId asks for); inserts are never expanded;
// FORMAT_MESSAGE_FROM_STRING, FROM_HMODULE and ALLOCATE_BUFFER are refused
// with ERROR_INVALID_PARAMETER.
PLATFORM_API DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                  DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                  va_list* Arguments);

}  // extern "C"

#endif  // !_WIN32
