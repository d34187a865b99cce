// The registration keys of one class, written and removed through the
// platform's registry functions.
#include "registry/class_registration.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "paths/module_path.h"
#include "paths/path_text.h"
#include "registry/class_keys.h"

namespace {

// Debug builds report a broken invariant with the text of its expression and
// carry on: registration runs inside host programs (regsvr32, installers)
// that must not be stopped by it.
#ifdef NDEBUG
#define REGISTRATION_CHECK(condition) ((void)0)
#else
#define REGISTRATION_CHECK(condition) \
  ((condition) ? (void)0 : ReportBrokenCheck(__FILE__, __LINE__, #condition))
void ReportBrokenCheck(const char* file, int line, const char* expression) {
  std::fprintf(stderr, "%s:%d: registration check failed: %s\n", file, line, expression);
}
#endif

}  // namespace

HRESULT RegisterClassKeys(HMODULE module, REFCLSID clsid, const char* description,
                          const char* versionIndependentProgId, const char* progId) {
  std::string path = orvalink::ModulePath(module);
  REGISTRATION_CHECK(!path.empty());
  char classText[CLSID_STRING_SIZE];
  bool ok = ClsidToText(clsid, classText, sizeof classText);
  for (const ClassKey& entry :
       ClassKeys(classText, description, versionIndependentProgId, progId, path)) {
    // Without the braced identifier the class key would land on CLSID
    // itself, and without the module's path InprocServer32 would send COM
    // nowhere: such a key is not written, and the registration fails.
    if (entry.key == "CLSID\\" || entry.value.empty()) {
      ok = false;
      continue;
    }
    ok &= SetKeyAndValue(entry.key.c_str(), entry.subkey.empty() ? nullptr : entry.subkey.c_str(),
                         entry.value.c_str());
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterClassKeys(REFCLSID clsid, const char* versionIndependentProgId,
                            const char* progId) {
  char classText[CLSID_STRING_SIZE];
  bool ok = ClsidToText(clsid, classText, sizeof classText);
  std::string classKey = std::string("CLSID\\") + classText;
  const char* keys[] = {ok ? classKey.c_str() : nullptr, versionIndependentProgId, progId};
  for (const char* key : keys) {
    if (!key) continue;
    LSTATUS lResult = DeleteKeyTree(HKEY_CLASSES_ROOT, key);
    REGISTRATION_CHECK((lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND));
    ok &= (lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND);
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

bool SetKeyAndValue(const char* key, const char* subkey, const char* value) {
  std::string path = key;
  if (subkey) path.append("\\").append(subkey);
  HKEY handle = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return false;
  bool ok = true;
  if (value) {
#ifdef _WIN32
    // Written wide, so that a module path the code page cannot spell is
    // stored as it is, not with '?' in its place.
    const std::wstring wide = orvalink::WideText(value);
    ok = (wide.empty() == (*value == '\0')) &&
         RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                        static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
#else
    ok = RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS;
#endif
  }
  RegCloseKey(handle);
  return ok;
}

LSTATUS DeleteKeyTree(HKEY parent, const char* name) {
  HKEY key = nullptr;
  LSTATUS result = RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) return result;
  // Each removed subkey moves the next one to index 0.
  while (true) {
    char subkey[256];
    DWORD length = sizeof subkey;
    if (RegEnumKeyExA(key, 0, subkey, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      RegCloseKey(key);
      return RegDeleteKeyA(parent, name);
    }
    result = DeleteKeyTree(key, subkey);
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
}

bool ClsidToText(REFCLSID clsid, char* buffer, int length) {
  REGISTRATION_CHECK(length >= CLSID_STRING_SIZE);
  if (length > 0) buffer[0] = '\0';
  if (length < CLSID_STRING_SIZE) return false;
  LPOLESTR wide = nullptr;
  HRESULT hr = StringFromCLSID(clsid, &wide);
  REGISTRATION_CHECK(SUCCEEDED(hr));
  if (FAILED(hr) || !wide) return false;
  // The text is ASCII, so each UTF-16 unit is one character.
  int i = 0;
  for (; wide[i] != 0 && i < length - 1; ++i) buffer[i] = static_cast<char>(wide[i]);
  buffer[i] = '\0';
  CoTaskMemFree(wide);
  return true;
}
