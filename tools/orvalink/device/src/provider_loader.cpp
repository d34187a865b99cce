/*
 * Finds the provider module and creates the provider object that it serves. ModulePathOf turns a
 * ModuleSource into a path, and Load keeps that path for its messages. Load then goes one of two
 * ways: a registered provider is created through COM by its ProgID, while the other sources load
 * the module file directly through host::ProviderModule. A failed Load returns null with the
 * reason in *error, and *moduleLoaded tells a module that refused from one that was not reached.
 * The destructor undoes the steps in reverse order.
 */
#include "device/provider_loader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "paths/module_path.h"
#include "paths/path_text.h"
#include "platform/comhost.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace orvalink::cli {
namespace {

#ifdef _WIN32
constexpr char kModuleFileName[] = "orvalink_provider.dll";
#else
constexpr char kModuleFileName[] = "orvalink_provider.so";
#endif

// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, as the registry writes class ids.
std::string GuidText(const GUID& guid) {
  // The text takes 38 characters: 32 hex digits, four hyphens and two braces. With the closing
  // null that makes 39 bytes.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string HresultText(HRESULT hr) {
  char text[16];
  // The cast prints a negative HRESULT as its bit pattern: E_FAIL gives "0x80004005".
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

}  // namespace

// A bare file name has no parent path, so it gives "." rather than an empty string.
std::string DirectoryOf(const std::string& path) {
  std::filesystem::path parent = FilePath(path).parent_path();
  return parent.empty() ? "." : PathText(parent);
}

// Works on the text of the path, so the file need not exist: from /opt/a, "../b/p.so" becomes
// "/opt/b/p.so". If the current directory cannot be had, the path comes back as given.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(FilePath(path), ec);
  return ec ? path : PathText(absolute.lexically_normal());
}

std::string DefaultModulePath() {
  std::filesystem::path program = FilePath(ModulePath(nullptr));
  std::filesystem::path folder = program.parent_path();
  std::filesystem::path beside = folder / kModuleFileName;
  std::filesystem::path installed =
      (folder / ORVALINK_INSTALLED_MODULE_DIR / kModuleFileName).lexically_normal();
  std::error_code ec;
  // A module beside the program wins. The installed folder counts only when it holds the file and
  // the program's folder does not; with neither, the path beside the program is returned, so a
  // later load error names that place.
  if (!std::filesystem::exists(beside, ec) && std::filesystem::exists(installed, ec))
    return PathText(installed);
  return PathText(beside);
}

// Reads the unnamed default value of the class's InprocServer32 key. A missing key, a type other
// than REG_SZ, or an empty or overlong value gives "".
std::string RegisteredModulePath() {
  std::string key = "CLSID\\" + GuidText(CLSID_DSE_Provider) + "\\InprocServer32";
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
    return "";
  std::string path;
  DWORD type = 0;
  DWORD size = 0;
#ifdef _WIN32
  // Read wide: the path is stored as written, whatever the code page spells.
  if (RegQueryValueExW(handle, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0 && size < 65536) {
    // The size is in bytes, and registry strings may be stored without a closing null. The extra
    // zeroed element ends the text anyway: 10 bytes make six elements, of which the read fills at
    // most five.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      path = Utf8Text(data.data());
    }
  }
#else
  if (RegQueryValueExA(handle, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 0 && size < 65536) {
    // One byte more than the value, zeroed, so that the text ends even if the stored value has no
    // null.
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      path = data.data();
    }
  }
#endif
  RegCloseKey(handle);
  return path;
}

std::string ModulePathOf(ModuleSource source, const std::string& modulePath) {
  switch (source) {
    case ModuleSource::kOption: return AbsolutePath(modulePath);
    // Returned as stored, so an empty string still means that nothing is registered; Load tests
    // for that.
    case ModuleSource::kRegistry: return RegisteredModulePath();
    // Shares the return below, where modulePath is ignored.
    case ModuleSource::kBeside: break;
  }
  return AbsolutePath(DefaultModulePath());
}

std::string DefaultMapDirectory() { return DirectoryOf(ModulePathOf(ModuleSource::kBeside, "")); }

const char* ModuleSourceName(ModuleSource source) {
  switch (source) {
    case ModuleSource::kOption: return "option";
    case ModuleSource::kRegistry: return "registry";
    case ModuleSource::kBeside: break;
  }
  return "beside";
}

std::string RegistryLocation() {
#ifdef _WIN32
  return "HKEY_CLASSES_ROOT";
#else
  // The first call gives the buffer size, with zero meaning that there is no path. The second
  // fills the buffer, and its result becomes the string's length.
  DWORD size = GetRegistryFilePathA(nullptr, 0);
  if (size == 0) return "(no registry file: no home folder)";
  std::string path(size, '\0');
  path.resize(GetRegistryFilePathA(path.data(), size));
  return AbsolutePath(path);
#endif
}

std::unique_ptr<LoadedProvider> LoadedProvider::Load(ModuleSource source,
                                                     const std::string& modulePath,
                                                     std::string* error, bool* moduleLoaded) {
  *moduleLoaded = false;
  // Owned from the start, so each early return below runs the destructor and balances
  // CoInitialize.
  std::unique_ptr<LoadedProvider> loaded(new LoadedProvider());
  HRESULT hr = CoInitialize(nullptr);
  // S_FALSE, for a thread that is already initialised, counts as success too and needs its own
  // CoUninitialize. After a failure there must be none.
  loaded->comInitialised_ = SUCCEEDED(hr);
  loaded->source_ = source;
  loaded->modulePath_ = ModulePathOf(source, modulePath);

  if (source == ModuleSource::kRegistry) {
    if (loaded->modulePath_.empty()) {
      *error = "no provider is registered in " + RegistryLocation() +
               "; register one with `orvalink register`";
      return nullptr;
    }
    // Widens the narrow ProgID one character at a time, which is right for ASCII; the -1 leaves
    // out the closing null.
    std::u16string progId(
        kProviderVersionIndependentProgId,
        kProviderVersionIndependentProgId + sizeof kProviderVersionIndependentProgId - 1);
    CLSID clsid{};
    hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId.c_str()), &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_EP,
                            loaded->provider_.put_void());
    }
    if (FAILED(hr) || !loaded->provider_) {
      // The module's own refusal; the runtime's failures have codes of their own.
      *moduleLoaded = hr == E_FAIL;
      std::error_code ec;
      const bool gone = !std::filesystem::exists(FilePath(loaded->modulePath_), ec);
      *error =
          "the registered provider (" + loaded->modulePath_ + ") could not be created (" +
          HresultText(hr) +
          (gone ? "): the file is gone; `orvalink unregister` removes the registration"
                : "); register it again with `orvalink register` or name it with --module PATH");
      return nullptr;
    }
    return loaded;
  }

  std::string loadError;
  loaded->module_ = host::ProviderModule::Load(loaded->modulePath_, &loadError);
  if (!loaded->module_) {
    *error = "cannot load the provider module: " + loadError;
    return nullptr;
  }
  // This way needs no registration: the module is asked for the object directly. A success code
  // with a null object still counts as a failure below.
  hr = loaded->module_->CreateProvider(loaded->provider_.put());
  if (FAILED(hr) || !loaded->provider_) {
    *moduleLoaded = true;
    *error = "the provider module " + loaded->modulePath_ + " gave no provider object (" +
             HresultText(hr) + "); check its map files with `orvalink check-maps`";
    return nullptr;
  }
  return loaded;
}

LoadedProvider::~LoadedProvider() {
  // The provider's code lives in the module, so the object must be released before the module
  // goes, and both before COM is shut down.
  provider_.reset();
  module_.reset();
  if (comInitialised_) CoUninitialize();
}

}  // namespace orvalink::cli
