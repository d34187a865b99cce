// Self-registration of in-process COM classes: the registry keys through
// which COM finds a class in a module, written and removed key by key under
// HKEY_CLASSES_ROOT.
//
// Per class, nine keys, each carrying only its default value (REG_SZ):
//
//   CLSID\{clsid}                            description
//   CLSID\{clsid}\InprocServer32             full path of the module
//   CLSID\{clsid}\ProgID                     ProgID
//   CLSID\{clsid}\VersionIndependentProgID   version-independent ProgID
//   <version-independent ProgID>             description
//   <version-independent ProgID>\CLSID       {clsid}
//   <version-independent ProgID>\CurVer      ProgID
//   <ProgID>                                 description
//   <ProgID>\CLSID                           {clsid}
//
// No named value is written: InprocServer32 has no ThreadingModel, so COM
// runs the class in the host's main single-threaded apartment.
//
// Registering and unregistering try every key even when one fails, and
// report the failure afterwards. Debug builds also report broken invariants
// on stderr and go on. Safe to call from any thread; two threads registering
// the same class write the same keys.
#pragma once

#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"

#ifdef _WIN32
#include <olectl.h>  // SELFREG_E_CLASS
#endif

// Characters in the braced text of a class identifier, with the terminator.
constexpr int CLSID_STRING_SIZE = 39;

// Writes the nine keys of one class, with the full path of module as its
// InprocServer32 value. S_OK when all nine were written; SELFREG_E_CLASS
// when any could not be (the others are written all the same). When the
// module's path cannot be read, InprocServer32 is not written.
HRESULT RegisterClassKeys(HMODULE module, REFCLSID clsid, const char* description,
                          const char* versionIndependentProgId, const char* progId);

// Removes the class key and the two ProgID keys of one class, each with
// everything below it, whoever wrote it. S_OK when each is gone or was
// absent; SELFREG_E_CLASS when any could not be removed (the others are
// removed all the same).
HRESULT UnregisterClassKeys(REFCLSID clsid, const char* versionIndependentProgId,
                            const char* progId);

// Creates or opens HKEY_CLASSES_ROOT\key, or \key\subkey when subkey is not
// null, and sets its default value to value when value is not null. True
// when the key is there and holds the value. value is path text
// (paths/path_text.h): on Windows UTF-8, written with RegSetValueExW.
bool SetKeyAndValue(const char* key, const char* subkey, const char* value);

// Deletes parent\name and every key below it, depth first. Returns the
// registry result: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when the key is
// absent, or the first failure met (keys removed before it stay removed).
LSTATUS DeleteKeyTree(HKEY parent, const char* name);

// Writes the braced upper-case text of clsid ("{20CBA9DC-...}") to buffer,
// which holds length characters. REQUIRES: length >= CLSID_STRING_SIZE;
// otherwise, or when the text cannot be made, buffer receives "" (when
// length > 0) and false is returned.
bool ClsidToText(REFCLSID clsid, char* buffer, int length);
