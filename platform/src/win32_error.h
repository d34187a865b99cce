// Translation between errno values and Win32 error codes, shared by the
// last-error functions and FormatMessageA. Internal to libplatform.
#pragma once

#include <cerrno>

#include "platform/com.h"

namespace platform_internal {

// Win32 codes with bit 29 (the customer bit) set carry an errno that has no
// Win32 counterpart.
constexpr DWORD kErrnoCodeFlag = 0x20000000;

// The Win32 code for an errno value (never 0 for a non-zero errno).
DWORD Win32ErrorFromErrno(int error);
// The errno value whose text describes a Win32 code, or 0 for none.
int ErrnoFromWin32Error(DWORD code);
// A text of our own for the Win32 codes that no errno describes; null if none.
const char* TextOfWin32Error(DWORD code);

// Keeps errno as it was across calls that may change it on success, so that
// a platform function that succeeds leaves the last error alone.
class ErrnoGuard {
 public:
  ErrnoGuard() : saved_(errno) {}
  ~ErrnoGuard() { errno = saved_; }
  ErrnoGuard(const ErrnoGuard&) = delete;
  ErrnoGuard& operator=(const ErrnoGuard&) = delete;

 private:
  int saved_;
};

}  // namespace platform_internal
