// Event sources that write to syslog, and FormatMessageA for system texts.
#include "platform/eventlog.h"

#include <locale.h>
#include <syslog.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <string>

#include "handle_table.h"
#include "win32_error.h"

namespace {

// Opens named event sources, writes their events to syslog and gives error codes a text. A source
// lives in the handle table: RegisterEventSourceA puts it there, ReportEventA finds it again and
// DeregisterEventSource takes it out. Both of the latter go through LookUpSource, which turns away
// handles of other kinds. FormatMessageA stands apart and uses the error tables. Failures are
// reported through SetLastError plus a null, FALSE or 0 result.
class EventSource final : public platform_internal::KernelObject {
 public:
  explicit EventSource(std::string name)
      : KernelObject(Kind::kEventSource), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  const std::string name_;
};

int SyslogPriority(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
  }
}

// The kind check is what makes the static cast valid. The returned shared_ptr keeps the source
// alive while a report runs, even if another thread deregisters it.
std::shared_ptr<EventSource> LookUpSource(HANDLE handle) {
  auto object = platform_internal::LookUpHandle(handle);
  if (object == nullptr || object->kind() != platform_internal::KernelObject::Kind::kEventSource) {
    return nullptr;
  }
  return std::static_pointer_cast<EventSource>(object);
}

// The C library's text for errno `error` in the "C" locale, i.e. English.
std::string ErrnoText(int error) {
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // Without the "C" locale object the text comes from strerror, which follows the program's
  // current locale.
  if (cLocale == static_cast<locale_t>(0)) return std::strerror(error);
  return strerror_l(error, cLocale);
}

}  // namespace

extern "C" HANDLE RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName) {
  if (lpUNCServerName != nullptr || lpSourceName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform_internal::OpenHandle(std::make_shared<EventSource>(lpSourceName));
}

extern "C" BOOL ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID,
                             PSID lpUserSid, WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings,
                             LPVOID lpRawData) {
  std::shared_ptr<EventSource> source = LookUpSource(hEventLog);
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (wNumStrings != 0 && lpStrings == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text;
  for (WORD i = 0; i < wNumStrings; ++i) {
    // Null strings still take a place, so positions stay recognisable: "a", null, "b" gives "a |
    // | b".
    if (i != 0) text += " | ";
    text += lpStrings[i] != nullptr ? lpStrings[i] : "";
  }
  // syslog may change errno, which GetLastError would then take for a new failure.
  platform_internal::ErrnoGuard keepErrno;
  // No openlog: the ident is the host's; the source name leads the line.
  syslog(LOG_USER | SyslogPriority(wType), "%s: event 0x%08X (category %u): %s",
         source->name().c_str(), static_cast<unsigned>(dwEventID), static_cast<unsigned>(wCategory),
         text.c_str());
  return TRUE;
}

extern "C" BOOL DeregisterEventSource(HANDLE hEventLog) {
  // The kind is checked before the handle is taken, so an event or thread handle passed here stays
  // open. TakeHandle returns null if another thread removed the source in between.
  if (LookUpSource(hEventLog) == nullptr || platform_internal::TakeHandle(hEventLog) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                va_list* Arguments) {
  constexpr DWORD kRefused =
      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER;
  if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (dwFlags & kRefused) != 0 ||
      lpBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  if (const char* own = platform_internal::TextOfWin32Error(dwMessageId)) {
    text = own;
  } else if (int error = platform_internal::ErrnoFromWin32Error(dwMessageId); error != 0) {
    platform_internal::ErrnoGuard keepErrno;
    text = ErrnoText(error);
  } else {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if ((dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != FORMAT_MESSAGE_MAX_WIDTH_MASK) text += "\r\n";
  // The size leaves out the terminating NUL, hence >=. "The data is invalid." with its line end
  // has 22 characters and needs nSize of at least 23.
  if (text.size() >= nSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}
