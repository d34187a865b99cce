// The thread's last error (GetLastError / SetLastError) and its translation
// from errno, so that code written for Windows, where a failed fopen leaves
// its reason in the last error, reads the same reason here.
#include <cerrno>

#include "platform/com.h"
#include "win32_error.h"

namespace platform_internal {
namespace {

struct ErrnoMapping {
  int error;
  DWORD code;
};

// The first row for a code is the errno whose text FormatMessageA gives it.
constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},  // Windows refuses to open a folder as a file
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOEXEC, ERROR_BAD_FORMAT},
    {EROFS, ERROR_WRITE_PROTECT},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
};

struct OwnText {
  DWORD code;
  const char* text;
};

constexpr OwnText kOwnTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough memory is available to complete this operation."},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {ERROR_MOD_NOT_FOUND, "The module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The procedure could not be found."},
    {ERROR_ALREADY_EXISTS, "The object already exists."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_MR_MID_NOT_FOUND, "The message number has no text."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The module holds no resource data."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The resource type is not in the module."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The resource name is not in the module."},
};

}  // namespace

DWORD Win32ErrorFromErrno(int error) {
  for (const ErrnoMapping& m : kErrnoMappings) {
    if (m.error == error) return m.code;
  }
  return kErrnoCodeFlag | static_cast<DWORD>(error);
}

int ErrnoFromWin32Error(DWORD code) {
  if ((code & kErrnoCodeFlag) != 0) return static_cast<int>(code & ~kErrnoCodeFlag);
  for (const ErrnoMapping& m : kErrnoMappings) {
    if (m.code == code) return m.error;
  }
  return 0;
}

const char* TextOfWin32Error(DWORD code) {
  for (const OwnText& t : kOwnTexts) {
    if (t.code == code) return t.text;
  }
  return nullptr;
}

}  // namespace platform_internal

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;
// The errno that tLastError already accounts for.
thread_local int tErrnoSeen = 0;

}  // namespace

extern "C" DWORD GetLastError(void) {
  int error = errno;
  if (error != 0 && error != tErrnoSeen) {
    tLastError = platform_internal::Win32ErrorFromErrno(error);
  }
  tErrnoSeen = error;
  return tLastError;
}

extern "C" void SetLastError(DWORD dwErrCode) {
  tLastError = dwErrCode;
  errno = 0;
  tErrnoSeen = 0;
}
