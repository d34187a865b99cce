/*
 * Gives the CLI tests their view of the built module, the registry and the program's JSON output.
 * The registry helpers all follow one order: point this process at the directory's registry, open
 * a key under HKEY_CLASSES_ROOT, use it, close it, then let the guard restore the environment. On
 * POSIX that redirection goes through the process-wide ORVALINK_REGISTRY variable, so these
 * helpers must not overlap on several threads. The JSON lookups hand back pointers into the
 * caller's document rather than copies.
 */
#include "cli_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <system_error>

#include "contract/dse_interfaces.h"
#include "paths/module_path.h"
#include "paths/path_text.h"
#include "platform/registry.h"

namespace cli_test {

const std::string kDemoRecording = ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec";

#ifdef _WIN32
const char kModuleFile[] = "orvalink_provider.dll";
#else
const char kModuleFile[] = "orvalink_provider.so";
#endif

namespace {

namespace fs = std::filesystem;

// The provider's InprocServer32 key.
std::string ServerKey() {
  // The braced GUID text takes 38 characters and a terminator, so 40 is enough; it is pure ASCII,
  // which makes the narrowing cast below lossless.
  OLECHAR text[40];
  StringFromGUID2(CLSID_DSE_Provider, text, 40);
  std::string key = "CLSID\\";
  for (const OLECHAR* c = text; *c != 0; ++c) key += static_cast<char>(*c);
  return key + "\\InprocServer32";
}

// The registry this process reaches is the one runs in dir use while it
// lives: the stand-in's registry file of dir (the real one on Windows).
class RunsRegistry {
 public:
  explicit RunsRegistry(const agents::TempDir& dir) {
#ifndef _WIN32
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. A
    // separate flag tells a variable that was unset from one set to an empty string, so the
    // destructor can restore either state.
    const char* previous = std::getenv("ORVALINK_REGISTRY");
    if (previous != nullptr) previous_ = previous;
    hadPrevious_ = previous != nullptr;
    setenv("ORVALINK_REGISTRY", (dir.path() + "/registry.reg").c_str(), 1);
#endif
  }
  ~RunsRegistry() {
#ifndef _WIN32
    if (hadPrevious_) {
      setenv("ORVALINK_REGISTRY", previous_.c_str(), 1);
    } else {
      unsetenv("ORVALINK_REGISTRY");
    }
#endif
  }
  RunsRegistry(const RunsRegistry&) = delete;
  RunsRegistry& operator=(const RunsRegistry&) = delete;

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace

std::string BuiltFolder() {
  std::string folder;
  EXPECT_TRUE(orvalink::ModuleDirectory(nullptr, &folder));
  return folder;
}

std::string BuiltModule() { return PathIn(BuiltFolder(), kModuleFile); }

std::string PathIn(const std::string& folder, const std::string& name) {
  return orvalink::JoinPath(folder, name);
}

// The name must be new in dir: copy_file without options fails on a file that already exists.
std::string CopyOfTheModule(const agents::TempDir& dir, const std::string& name,
                            const std::string& mapFolder) {
  const fs::path from = orvalink::FilePath(BuiltFolder());
  const fs::path to = orvalink::FilePath(PathIn(dir.path(), name));
  std::error_code failure;
  fs::create_directories(to, failure);
  std::vector<fs::path> files = {from / kModuleFile};
#ifdef _WIN32
  files.push_back(from / "snmp_client.dll");
#endif
  const fs::path maps = mapFolder.empty() ? from : orvalink::FilePath(mapFolder);
  for (fs::directory_iterator it(maps, failure), end; !failure && it != end;
       it.increment(failure)) {
    if (it->path().extension() == ".txt") files.push_back(it->path());
  }
  for (const fs::path& file : files) {
    // Copying stops at the first error, because a later successful copy would clear the code and
    // hide it.
    if (!failure) fs::copy_file(file, to / file.filename(), failure);
  }
  EXPECT_FALSE(failure) << "copying the module into " << orvalink::PathText(to) << ": "
                        << failure.message();
  return failure ? "" : orvalink::PathText(to);
}

std::string RegistryOf(const agents::TempDir& dir) {
#ifdef _WIN32
  return "HKEY_CLASSES_ROOT";
#else
  return dir.path() + "/registry.reg";
#endif
}

std::string RegisteredModule(const agents::TempDir& dir) {
  RunsRegistry registry(dir);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ServerKey().c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return "";
  }
  std::string path;
#ifdef _WIN32
  std::vector<wchar_t> value(32768, L'\0');
  // One character less than the buffer holds is offered (32767 of 32768), so the last stays zero
  // and the text ends even if the stored value has no terminator.
  DWORD size = static_cast<DWORD>((value.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                       &size) == ERROR_SUCCESS) {
    path = orvalink::Utf8Text(value.data());
  }
#else
  std::vector<char> value(32768, '\0');
  DWORD size = static_cast<DWORD>(value.size() - 1);
  if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                       &size) == ERROR_SUCCESS) {
    path = value.data();
  }
#endif
  RegCloseKey(key);
  return path;
}

bool RegistryHolds(const agents::TempDir& dir, const std::string& name) {
  RunsRegistry registry(dir);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

bool MoveRegisteredModule(const agents::TempDir& dir, const std::string& path) {
  RunsRegistry registry(dir);
  HKEY key = nullptr;
  // Opening never creates the key, so a missing registration gives false instead of a new entry.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ServerKey().c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
#ifdef _WIN32
  const std::wstring value = orvalink::WideText(path);
  const bool set =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
#else
  // The size of a REG_SZ value counts its terminator: "/a.so" is written as 6 bytes.
  const bool set =
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>(path.size() + 1)) == ERROR_SUCCESS;
#endif
  RegCloseKey(key);
  return set;
}

bool HoldsStdRegexMatch(const std::string& text, const std::string& pattern) {
  return std::regex_search(text, std::regex(pattern));
}

const Json* Member(const Json& json, const char* key) {
  if (!json.is_object()) return nullptr;
  auto found = json.find(key);
  return found == json.end() ? nullptr : &*found;
}

// Checks the node itself before its descendants. The result points into node, so the document must
// outlive it.
const Json* FindElement(const Json& node, int id) {
  if (const Json* nodeId = Member(node, "id"); nodeId != nullptr && *nodeId == id) return &node;
  for (const char* list : {"elements", "children"}) {
    if (const Json* items = Member(node, list)) {
      for (const Json& child : *items) {
        if (const Json* found = FindElement(child, id)) return found;
      }
    }
  }
  return nullptr;
}

std::vector<Json> Column(const Json& table, const std::string& name) {
  std::vector<Json> values;
  if (const Json* rows = Member(table, "rows")) {
    // A missing "rows" member gives an empty vector, just as a table without rows does.
    for (const Json& row : *rows) values.push_back(row.value(name, Json()));
  }
  return values;
}

Json ParseOrFail(const std::string& text) {
  // With exceptions off, bad text yields a discarded value, which the check below reports with at
  // most 2000 characters of the text.
  Json json = Json::parse(text, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << text.substr(0, 2000);
  return json;
}

void DemoPrinterTest::SetUp() {
  if (!agent_->running()) GTEST_SKIP() << "snmpsimd does not run here: " << agent_->error();
}

std::vector<std::string> DemoPrinterTest::Device(std::vector<std::string> args) {
  // Needs at least the command in args: {"read", "705"} becomes read, --device, the address,
  // --community, harbor, 705.
  args.insert(args.begin() + 1, {"--device", agent_->address(), "--community", "harbor"});
  return args;
}

}  // namespace cli_test
