// The registry: keys under HKEY_CLASSES_ROOT and HKEY_CURRENT_USER, each with
// subkeys and named values, opened as HKEY handles.
//
// The stand-in keeps the whole registry in one text file in the Windows .reg
// export format ("Windows Registry Editor Version 5.00"), so it can be read,
// diffed and imported into a real registry. The file is named by the
// environment variable ORVALINK_REGISTRY, else it is
// $XDG_CONFIG_HOME/orvalink/registry.reg (~/.config/orvalink/registry.reg when
// XDG_CONFIG_HOME is unset or relative). Every call reads the file afresh, so
// processes see each other's changes at once. A change takes an advisory lock
// on "<file>.lock", re-reads the file under it, writes the new text to a
// temporary file beside it and renames that over the file: a reader sees the
// old or the new registry, never half of one, and two writers do not lose
// each other's keys. A missing file is an empty registry.
//
// Key names compare without regard to case, as on Windows, and keep the case
// in which they were created. A handle names a key by its path: it keeps
// working across changes by other handles or processes, and answers
// ERROR_KEY_DELETED once its key is gone.
//
// Differs from Windows:
// - A change that cannot be written (the file, its folder or its lock file
//   cannot be created or replaced) gives ERROR_ACCESS_DENIED and leaves the
//   file as it was; a file that is not valid .reg text gives ERROR_BADDB to
//   every call and is never overwritten.
// - Names of keys and values may not hold control characters (they could not
//   be written to the file): ERROR_INVALID_PARAMETER.
// - No security descriptors, classes, volatile keys, symbolic links or
//   change notifications; RegEnumKeyExA's last-write time is 0.
// - String values keep the 8-bit text given, and the file holds those bytes
//   as they are.
//
// On Windows this header includes <windows.h> and declares nothing.
// Thread-safe.
#pragma once

#include "platform/com.h"
#include "platform/sync.h"

#ifndef _WIN32

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;

// The predefined keys, with the handle values of Windows.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))

// Access rights. A handle allows what it was opened with.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Options of RegCreateKeyExA, and its disposition.
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

// Registry results beyond those of platform/com.h.
#define ERROR_BADDB 1009L
#define ERROR_KEY_DELETED 1018L

extern "C" {

// Creates the key lpSubKey (a path of names separated by '\', with the
// missing keys on the way) below hKey, or opens it when it exists, and stores
// a new handle in *phkResult, to be closed with RegCloseKey. An empty or null
// lpSubKey opens hKey itself again. *lpdwDisposition (when given) becomes
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Needs KEY_CREATE_SUB_KEY on
// hKey to create. lpClass, dwOptions other than the volatile bit, and
// lpSecurityAttributes are ignored; REG_OPTION_VOLATILE is refused with
// ERROR_INVALID_PARAMETER.
PLATFORM_API LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                     DWORD dwOptions, REGSAM samDesired,
                                     const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                     PHKEY phkResult, LPDWORD lpdwDisposition);
// Opens an existing key below hKey; ERROR_FILE_NOT_FOUND when it is absent.
PLATFORM_API LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                   PHKEY phkResult);
// Sets the value lpValueName (null or "" for the key's default value) to
// cbData bytes of lpData of type dwType. A REG_SZ, REG_EXPAND_SZ or
// REG_MULTI_SZ value is given its terminating zero when lpData lacks it.
// Needs KEY_SET_VALUE.
PLATFORM_API LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                    const BYTE* lpData, DWORD cbData);
// Reads the value lpValueName (null or "" for the default value):
// ERROR_FILE_NOT_FOUND when it is not set. *lpType and *lpcbData (when given)
// receive its type and size in bytes; with lpData null only those are
// returned. ERROR_MORE_DATA when *lpcbData is too small for the data.
// Needs KEY_QUERY_VALUE.
PLATFORM_API LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Removes the value lpValueName; ERROR_FILE_NOT_FOUND when it is not set.
PLATFORM_API LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Writes the name of subkey number dwIndex (in the order of the names without
// regard to case) to lpName, which holds *lpcchName characters with the
// terminator, and sets *lpcchName to its length without it.
// ERROR_NO_MORE_ITEMS past the last subkey; ERROR_MORE_DATA when the name
// does not fit. An lpClass buffer receives "". Needs KEY_ENUMERATE_SUB_KEYS.
PLATFORM_API LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                   LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                   PFILETIME lpftLastWriteTime);
PLATFORM_API LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
// Deletes the key lpSubKey below hKey with its values. ERROR_FILE_NOT_FOUND
// when it is absent; ERROR_ACCESS_DENIED when it has subkeys, as on Windows.
PLATFORM_API LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Closes a handle from RegCreateKeyExA or RegOpenKeyExA; closing a
// predefined key does nothing. ERROR_INVALID_HANDLE for anything else.
PLATFORM_API LSTATUS RegCloseKey(HKEY hKey);

// Not a Windows function: the path of the file that holds the stand-in's
// registry, by the rule above, answered as GetEnvironmentVariableA answers:
// the length without the zero when it fits in nSize characters; otherwise
// nothing is written and the size needed, with the zero, is returned. 0 when
// no home folder is known.
PLATFORM_API DWORD GetRegistryFilePathA(LPSTR lpFilename, DWORD nSize);

}  // extern "C"

#endif  // !_WIN32
