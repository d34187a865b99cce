// Registration of classes: against a registry file of the test's own on the
// POSIX stand-in, where the file's text shows every key written; against
// Wine's registry in the Windows build, read back key by key with the
// registry functions.
#include "registry/class_registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "registry/provider_registration.h"
#include "temporary_registry.h"

#ifdef _WIN32
#include "paths/path_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// {01234567-89AB-CDEF-0123-456789ABCDEF}
const CLSID kTestClsid = {
    0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// The value expected under InprocServer32. It is asked of the system directly and not through
// ModulePath, so a mistake in ModulePath shows as a mismatch.
std::string ProgramPath() {
#ifdef _WIN32
  wchar_t path[4096];
  DWORD length = GetModuleFileNameW(nullptr, path, 4096);
  return orvalink::Utf8Text(std::wstring_view(path, length));
#else
  char path[4096];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
#endif
}

#ifdef _WIN32
// The names of the subkeys of HKEY_CLASSES_ROOT\path, and how many values
// it holds.
std::vector<std::string> SubkeysOf(const std::string& path, DWORD* values) {
  std::vector<std::string> names;
  *values = 0;
  HKEY key = nullptr;
  // An absent key gives no names and a count of 0, which the caller's check for exactly one value
  // tells apart from a key without subkeys.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return names;
  }
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, values, nullptr,
                   nullptr, nullptr, nullptr);
  char name[256];
  for (DWORD i = 0;; ++i) {
    // RegEnumKeyExA overwrites length with the length of the name it found, so it must be set back
    // to the buffer's size before each call.
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}
#else
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Makes every later change of the registry fail while reads go on: the lock
// file's name is taken by a folder.
void BlockChanges(const TemporaryRegistry& registry) {
  std::string lock = registry.path() + ".lock";
  // mkdir fails on a name already in use, so a lock file left by an earlier change goes first. The
  // result is ignored because there may be none.
  unlink(lock.c_str());
  // A fatal assertion returns from this helper only; the calling test goes on.
  ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
}

// The keys of one class as they appear in the registry file; the caller
// puts them into name order.
std::string ClassKeys(const std::string& clsid, const std::string& path) {
  // DESC, PROGID and VIPROGID are placeholders that Fill replaces, while clsid and path go in at
  // once. The key that holds the description comes first, then its subkeys in name order.
  return "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "]\r\n@=\"DESC\"\r\n\r\n" +
         "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InprocServer32]\r\n@=\"" + path + "\"\r\n\r\n" +
         "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\ProgID]\r\n@=\"PROGID\"\r\n\r\n" +
         "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid +
         "\\VersionIndependentProgID]\r\n@=\"VIPROGID\"\r\n\r\n";
}

// The version-independent ProgID comes before the versioned one because it is the beginning of
// that name, and a shorter name sorts first.
std::string ProgIdKeys(const std::string& clsid) {
  return "[HKEY_CLASSES_ROOT\\VIPROGID]\r\n@=\"DESC\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\VIPROGID\\CLSID]\r\n@=\"" +
         clsid +
         "\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\VIPROGID\\CurVer]\r\n@=\"PROGID\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\PROGID]\r\n@=\"DESC\"\r\n\r\n"
         "[HKEY_CLASSES_ROOT\\PROGID\\CLSID]\r\n@=\"" +
         clsid + "\"\r\n\r\n";
}

// Replaces the placeholders in the whole text, one after the other. Were PROGID replaced first,
// VIPROGID would turn into "VI" followed by the versioned name. The identifier and the path are
// already in the text, so they must not contain a placeholder themselves.
std::string Fill(std::string text, const std::string& desc, const std::string& viProgId,
                 const std::string& progId) {
  // VIPROGID first: it holds PROGID.
  for (auto [from, to] : {std::pair<std::string, std::string>{"VIPROGID", viProgId},
                          {"PROGID", progId},
                          {"DESC", desc}}) {
    // The search goes on behind the inserted text, so a replacement that contained its own
    // placeholder could not loop forever. With "Orvalink.DSE_Provider", 21 characters, a match at
    // 100 resumes at 121.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

#endif

#ifdef _WIN32
// The nine keys of each class, each with its default value only, read back
// key by key; registering again changes nothing; unregistering removes them.
TEST(ClassRegistration, WritesNineKeysPerClassWithDefaultValuesOnly) {
  TemporaryRegistry registry;
  ASSERT_EQ(RegisterServer(GetModuleHandleA(nullptr)), S_OK);
  struct Class {
    std::string clsid, description, versionIndependentProgId, progId;
  };
  // The identifiers and names are spelled out here, so a change to a registered one fails the
  // test.
  const Class classes[] = {
      {"{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}", "Orvalink's Element Provider",
       "Orvalink.DSE_Provider", "Orvalink.DSE_Provider.1"},
      {"{60122FE8-1260-490A-8016-74AC18224AF7}", "SNMP Element", "Orvalink.DSE_SNMPElement",
       "Orvalink.DSE_SNMPElement.1"},
  };
  // The first pass checks a fresh registration, the second the same expectations after
  // RegisterServer has run again.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Class& c : classes) {
      SCOPED_TRACE(c.progId + (pass == 0 ? "" : ", registered again"));
      const std::string classKey = "CLSID\\" + c.clsid;
      const struct {
        std::string key, value;
        std::vector<std::string> subkeys;
      } keys[] = {
          {classKey, c.description, {"InprocServer32", "ProgID", "VersionIndependentProgID"}},
          {classKey + "\\InprocServer32", ProgramPath(), {}},
          {classKey + "\\ProgID", c.progId, {}},
          {classKey + "\\VersionIndependentProgID", c.versionIndependentProgId, {}},
          {c.versionIndependentProgId, c.description, {"CLSID", "CurVer"}},
          {c.versionIndependentProgId + "\\CLSID", c.clsid, {}},
          {c.versionIndependentProgId + "\\CurVer", c.progId, {}},
          {c.progId, c.description, {"CLSID"}},
          {c.progId + "\\CLSID", c.clsid, {}},
      };
      for (const auto& k : keys) {
        EXPECT_EQ(DefaultOf(k.key), k.value) << k.key;
        DWORD values = 0;
        // The vectors compare element by element, so the expected subkeys must stand in the order
        // in which the registry lists them.
        EXPECT_EQ(SubkeysOf(k.key, &values), k.subkeys) << k.key;
        EXPECT_EQ(values, 1u) << k.key << ": the default value only";
      }
    }
    if (pass == 0) {
      ASSERT_EQ(RegisterServer(GetModuleHandleA(nullptr)), S_OK);
    }
  }
  ASSERT_EQ(UnregisterServer(), S_OK);
  for (const Class& c : classes) {
    // These three are the tops of the class's trees; a key cannot exist without its parent, so the
    // other six are gone with them.
    for (const std::string& key : {"CLSID\\" + c.clsid, c.versionIndependentProgId, c.progId}) {
      EXPECT_EQ(DefaultOf(key), "<absent>") << key;
    }
  }
}

TEST(ClassRegistration, UnregisteringWhatIsAbsentChangesNothing) {
  TemporaryRegistry registry;
  ASSERT_TRUE(SetKeyAndValue("Unrelated", nullptr, "stays"));
  // DeleteKeyTree returns ERROR_FILE_NOT_FOUND for each key, which UnregisterClassKeys counts as
  // success.
  EXPECT_EQ(UnregisterServer(), S_OK);
  EXPECT_EQ(DefaultOf("Unrelated"), "stays");
}
#else
TEST(ClassRegistration, WritesNineKeysPerClassWithDefaultValuesOnly) {
  TemporaryRegistry registry;
  ASSERT_EQ(RegisterServer(GetModuleHandleA(nullptr)), S_OK);
  const std::string provider = "{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}";
  const std::string element = "{60122FE8-1260-490A-8016-74AC18224AF7}";
  const std::string providerNames[] = {"Orvalink's Element Provider", "Orvalink.DSE_Provider",
                                       "Orvalink.DSE_Provider.1"};
  const std::string elementNames[] = {"SNMP Element", "Orvalink.DSE_SNMPElement",
                                      "Orvalink.DSE_SNMPElement.1"};
  auto fill = [](const std::string& text, const std::string* names) {
    return Fill(text, names[0], names[1], names[2]);
  };
  // The whole file is compared, so an extra key, a named value or a different order fails as well.
  // CLSID stands without a value because it exists only as the parent of the class keys.
  std::string expected =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n" +
      fill(ClassKeys(provider, ProgramPath()), providerNames) +
      fill(ClassKeys(element, ProgramPath()), elementNames) +
      fill(ProgIdKeys(provider), providerNames) + fill(ProgIdKeys(element), elementNames);
  std::string written = ReadFile(registry.path());
  EXPECT_EQ(written, expected);

  // Registering again changes nothing.
  ASSERT_EQ(RegisterServer(GetModuleHandleA(nullptr)), S_OK);
  EXPECT_EQ(ReadFile(registry.path()), written);

  ASSERT_EQ(UnregisterServer(), S_OK);
  // CLSID itself stays: UnregisterClassKeys removes the braced key below it, not the parent that
  // other classes share.
  EXPECT_EQ(ReadFile(registry.path()),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID]\r\n\r\n");
}

TEST(ClassRegistration, UnregisteringWhatIsAbsentChangesNothing) {
  TemporaryRegistry registry;
  EXPECT_EQ(UnregisterServer(), S_OK);
  // DeleteKeyTree gives up when the key cannot be opened, before it changes anything, so no
  // registry file comes into being.
  EXPECT_FALSE(FileExists(registry.path()));

  ASSERT_TRUE(SetKeyAndValue("Unrelated", nullptr, "stays"));
  std::string before = ReadFile(registry.path());
  BlockChanges(registry);  // an absent key needs no change, so no rights either
  EXPECT_EQ(UnregisterServer(), S_OK);
  EXPECT_EQ(ReadFile(registry.path()), before);
}

#endif

TEST(ClassRegistration, UnregisteringRemovesWhatOthersAddedBelowTheKeys) {
  TemporaryRegistry registry;
  ASSERT_EQ(RegisterClassKeys(GetModuleHandleA(nullptr), kTestClsid, "Test", "Test.Class",
                              "Test.Class.1"),
            S_OK);
  const char* classKey = "CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}";
  // A subkey with a backslash in it lies two levels below the class key, so removing it takes the
  // recursion in DeleteKeyTree.
  ASSERT_TRUE(SetKeyAndValue(classKey, "InprocServer32\\Deeper", "x"));
  // A null value creates the key and sets no default value.
  ASSERT_TRUE(SetKeyAndValue(classKey, "Implemented Categories", nullptr));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, classKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // A named value, which registration itself does not write. The size of 2 counts the letter and
  // its terminator.
  ASSERT_EQ(RegSetValueExA(key, "AppID", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2),
            ERROR_SUCCESS);
  // Windows keeps a deleted key until its last handle is closed, so this one is closed before the
  // removal.
  RegCloseKey(key);
  // A neighbour below the same parent shows that the removal stays within the class's own key.
  ASSERT_TRUE(SetKeyAndValue("CLSID\\{OTHER}", nullptr, "stays"));

  EXPECT_EQ(UnregisterClassKeys(kTestClsid, "Test.Class", "Test.Class.1"), S_OK);
  EXPECT_EQ(DefaultOf(classKey), "<absent>");
  EXPECT_EQ(DefaultOf("Test.Class"), "<absent>");
  EXPECT_EQ(DefaultOf("Test.Class.1"), "<absent>");
  EXPECT_EQ(DefaultOf("CLSID\\{OTHER}"), "stays");
}

#ifndef _WIN32
// A key named with a control character, and a registry file that cannot be
// written: the stand-in's ways to make a write fail (Windows takes any name,
// and Wine's registry has no key a test could not write).
TEST(ClassRegistration, AKeyThatCannotBeWrittenFailsRegistrationButNotTheOtherKeys) {
  TemporaryRegistry registry;
  // A ProgID that no key can be named after.
  EXPECT_EQ(
      RegisterClassKeys(GetModuleHandleA(nullptr), kTestClsid, "Test", "Test.Class", "Bad\nProgID"),
      SELFREG_E_CLASS);
  // Only the last two entries of ClassKeys are named after the bad ProgID. This key and
  // Test.Class\CLSID come earlier in the list and hold their values although the call reports
  // failure.
  EXPECT_EQ(DefaultOf("CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\InprocServer32"),
            ProgramPath());
  EXPECT_EQ(DefaultOf("Test.Class\\CLSID"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");

  // A registry whose file cannot be written at all.
  std::string blocker = registry.folder() + "/file";
  // An ordinary file in the place of a folder: nothing can be created below it, so the registry
  // path set next cannot be written.
  std::ofstream(blocker) << "";
  setenv("ORVALINK_REGISTRY", (blocker + "/registry.reg").c_str(), 1);
  EXPECT_EQ(RegisterServer(GetModuleHandleA(nullptr)), SELFREG_E_CLASS);
  EXPECT_EQ(DefaultOf("Orvalink.DSE_Provider"), "<absent>");
}

#endif

TEST(ClassRegistration, AModuleWhosePathCannotBeReadGetsNoServerKey) {
  TemporaryRegistry registry;
  testing::internal::CaptureStderr();
  // 0x10 stands for no loaded module, so ModulePath returns an empty string and RegisterClassKeys
  // skips the entry with the empty value.
  EXPECT_EQ(RegisterClassKeys(reinterpret_cast<HMODULE>(0x10), kTestClsid, "Test", "Test.Class",
                              "Test.Class.1"),
            SELFREG_E_CLASS);
  std::string report = testing::internal::GetCapturedStderr();
  const std::string classKey = "CLSID\\{01234567-89AB-CDEF-0123-456789ABCDEF}";
  EXPECT_EQ(DefaultOf(classKey + "\\InprocServer32"), "<absent>");
  // This entry and the last one, Test.Class.1\CLSID, come after the skipped InprocServer32, so
  // finding them shows that the loop went on.
  EXPECT_EQ(DefaultOf(classKey + "\\ProgID"), "Test.Class.1");
  EXPECT_EQ(DefaultOf("Test.Class.1\\CLSID"), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
#ifndef NDEBUG
  // Only debug builds print the report; with NDEBUG the check expands to nothing.
  EXPECT_NE(report.find("!path.empty()"), std::string::npos) << report;
#endif
}

#ifndef _WIN32
TEST(ClassRegistration, AKeyThatCannotBeRemovedFailsUnregistrationButNotTheOtherKeys) {
  TemporaryRegistry registry;
  ASSERT_EQ(RegisterServer(GetModuleHandleA(nullptr)), S_OK);
  std::string before = ReadFile(registry.path());
  // Blocked only after registering, so the keys are there to be opened and the failure comes from
  // the removal.
  BlockChanges(registry);
  testing::internal::CaptureStderr();
  EXPECT_EQ(UnregisterServer(), SELFREG_E_CLASS);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFile(registry.path()), before);
#ifndef NDEBUG
  // Each of the six removals reports, and none stops the process.
  size_t reports = 0;
  // REGISTRATION_CHECK prints its condition as written, so this text must match the one in
  // UnregisterClassKeys character for character.
  const std::string check = "(lResult == ERROR_SUCCESS) || (lResult == ERROR_FILE_NOT_FOUND)";
  for (size_t at = report.find(check); at != std::string::npos; at = report.find(check, at + 1))
    ++reports;
  // Two classes with three top keys each. DeleteKeyTree returns at its first failure and prints
  // nothing itself, so each top key gives one report.
  EXPECT_EQ(reports, 6u) << report;
#endif
}

#endif

TEST(ClassRegistration, ClsidToTextNeedsRoomForTheBracedText) {
  char text[CLSID_STRING_SIZE];
  // The buffer has exactly CLSID_STRING_SIZE characters, the smallest size accepted.
  EXPECT_TRUE(ClsidToText(kTestClsid, text, sizeof text));
  EXPECT_STREQ(text, "{01234567-89AB-CDEF-0123-456789ABCDEF}");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(ClsidToText(kTestClsid, text, CLSID_STRING_SIZE - 1));
  std::string report = testing::internal::GetCapturedStderr();
  // The buffer still held the identifier from the first call, so the empty text shows that the
  // refusal cleared it.
  EXPECT_STREQ(text, "");
#ifndef NDEBUG
  EXPECT_NE(report.find("length >= CLSID_STRING_SIZE"), std::string::npos) << report;
#endif
}

TEST(ClassRegistration, DeleteKeyTreeRemovesEveryLevelAndReportsAnAbsentKey) {
  TemporaryRegistry registry;
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree"), ERROR_FILE_NOT_FOUND);
  // Creating a\b\c also creates a and a\b, so five keys lie below Tree: a, a\b, a\b\c, a\d and e.
  // Each must go before its parent can: c before b, b and d before a, a and e before Tree.
  for (const char* sub : {"a\\b\\c", "a\\d", "e"}) ASSERT_TRUE(SetKeyAndValue("Tree", sub, sub));
  // The name begins with "Tree" but is a key of its own, so a removal that matched by prefix would
  // fail here.
  ASSERT_TRUE(SetKeyAndValue("TreeNext", nullptr, "stays"));
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree"), ERROR_SUCCESS);
  EXPECT_EQ(DefaultOf("Tree"), "<absent>");
  EXPECT_EQ(DefaultOf("TreeNext"), "stays");
}

}  // namespace
