// The registry stand-in against its .reg file: what is written, what is read
// back, and what happens to a file that cannot be written or understood.
// The Windows build runs what is not about the file against Wine's
// registry: what the stand-in does with keys and values is what Windows does.
#include "platform/registry.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "temporary_registry.h"

namespace {

// WriteFile, CreateWithDefault and Exists serve the stand-in's own cases,
// which the Windows build leaves out.
[[maybe_unused]] void WriteFile(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next registry call. Binary mode keeps the line ends exactly as given.
  std::ofstream(path, std::ios::binary) << text;
}

LSTATUS Create(const char* path, HKEY* key, DWORD* disposition = nullptr,
               REGSAM access = KEY_ALL_ACCESS) {
  // Creates the key along with any missing parents, or opens it if it exists; the disposition
  // tells which. On success the caller has to close the key.
  return RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                         nullptr, key, disposition);
}

LSTATUS SetDefault(HKEY key, const char* text) {
  // A null name means the default value. The size counts the terminator, so "hello" is stored as 6
  // bytes.
  return RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1));
}

// Creates HKEY_CLASSES_ROOT\path with its default value.
[[maybe_unused]] void CreateWithDefault(const char* path, const char* text) {
  HKEY key = nullptr;
  // A failed ASSERT leaves only this helper, and the calling test carries on. ASSERT also needs a
  // function that returns void, so the helper cannot return a status this way.
  ASSERT_EQ(Create(path, &key), ERROR_SUCCESS) << path;
  ASSERT_EQ(SetDefault(key, text), ERROR_SUCCESS) << path;
  RegCloseKey(key);
}

// The default value of HKEY_CLASSES_ROOT\path, or "<error N>".
std::string DefaultOf(const char* path) {
  HKEY key = nullptr;
  // Opens without creating, so asking for an absent key does not add it. Either failure comes back
  // as text, so a test can compare the result directly and a mismatch shows the error number.
  LSTATUS r = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key);
  if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
  char data[512];
  DWORD size = sizeof data;
  DWORD type = 0;
  // The empty name reads the same default value that SetDefault writes under a null name.
  r = RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) return "<error " + std::to_string(r) + ">";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Drops the terminator, which the stored size counts. This relies on the value having been
  // stored with one, as SetDefault does.
  return std::string(data, size - 1);
}

[[maybe_unused]] bool Exists(const char* path) {
  HKEY key = nullptr;
  // Any failure to open counts as absent, so false alone does not tell a missing key from a file
  // that cannot be understood.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

TEST(Registry, WritesKeysAsRegTextAndReadsThemBackWithoutRegardToCase) {
  TemporaryRegistry registry;
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call creates all three levels. The disposition speaks of the last one, InprocServer32.
  ASSERT_EQ(Create("CLSID\\{ABC}\\InprocServer32", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  ASSERT_EQ(SetDefault(key, "C:\\dir\\\"q\".dll"), ERROR_SUCCESS);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

#ifndef _WIN32
  // The whole file is compared. The two parent keys get sections of their own although they hold
  // no values, and in the default value each backslash is doubled and each quote gets a backslash
  // before it.
  EXPECT_EQ(ReadFile(registry.path()),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\CLSID]\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{ABC}]\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\InprocServer32]\r\n"
            "@=\"C:\\\\dir\\\\\\\"q\\\".dll\"\r\n"
            "\"Count\"=dword:00000001\r\n"
            "\r\n");
#endif

  // The path differs from the created one only in case, so it must open that key and not add a
  // second.
  ASSERT_EQ(Create("clsid\\{abc}\\INPROCSERVER32", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
  EXPECT_EQ(DefaultOf("clsid\\{abc}\\inprocserver32"), "C:\\dir\\\"q\".dll");
  char name[64];
  // Passes the buffer size in; the call overwrites it with the length of the name.
  DWORD length = sizeof name;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "clsid\\{abc}", 0, KEY_READ, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "InprocServer32");  // the case it was created with
  RegCloseKey(key);
}

#ifndef _WIN32
TEST(Registry, KeepsWhatAnotherToolWroteThroughARewrite) {
  TemporaryRegistry registry;
  // The input holds what the writer itself does not produce: a byte order mark, a comment, bare
  // line feeds, a continued hex line and deletions, along with a second root key.
  WriteFile(registry.path(),
            "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
            "; written by hand\n"
            "[HKEY_CLASSES_ROOT\\Other]\n"
            "@=\"x\"\n"
            "\"Bin\"=hex:00,01,\\\n"
            "  fe,ff\n"
            "\"Path\"=hex(2):25,00,41,00,25,00,00,00\n"
            "\"Gone\"=\"soon\"\n"
            "\"Gone\"=-\n"
            "[HKEY_CLASSES_ROOT\\Removed]\n"
            "[-HKEY_CLASSES_ROOT\\Removed]\n"
            "[HKEY_CURRENT_USER\\Software\\Kept]\n"
            "\"n\"=dword:2a\n");
  EXPECT_EQ(DefaultOf("Other"), "x");
  EXPECT_FALSE(Exists("Removed"));
  // Adding one key rewrites the whole file from the parsed tree, so whatever the parser failed to
  // keep would be lost at this point.
  CreateWithDefault("Mine", "y");

  // Keys and values survive, including those under the other root. The byte order mark, the
  // comment and the applied deletions do not. Keys are sorted, so Mine comes before Other, and the
  // parent Software gains a section.
  EXPECT_EQ(ReadFile(registry.path()),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Mine]\r\n"
            "@=\"y\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Other]\r\n"
            "@=\"x\"\r\n"
            "\"Bin\"=hex:00,01,fe,ff\r\n"
            "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software]\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Kept]\r\n"
            "\"n\"=dword:0000002a\r\n"
            "\r\n");

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Other", 0, KEY_READ, &key), ERROR_SUCCESS);
  char data[16];
  DWORD size = sizeof data;
  DWORD type = 0;
  // The value is stored as "Path" and asked for as "path". The caller gets 4 bytes, although the
  // file holds 8 in UTF-16.
  ASSERT_EQ(RegQueryValueExA(key, "path", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(std::string(data, size), std::string("%A%\0", 4));
  RegCloseKey(key);
}

TEST(Registry, TextThatWouldBreakTheFileStaysInsideItsValue) {
  TemporaryRegistry registry;
  // The text carries its own closing quote, line break and key line. Copied into the file as it
  // stands, it would create the key Injected at the next read.
  const char* sneaky = "a\"\r\n[HKEY_CLASSES_ROOT\\Injected]\r\n@=\"b";
  CreateWithDefault("Victim", sneaky);
  EXPECT_EQ(DefaultOf("Victim"), sneaky);
  EXPECT_FALSE(Exists("Injected"));
  EXPECT_EQ(ReadFile(registry.path()).find("\n[HKEY_CLASSES_ROOT\\Injected]"), std::string::npos);

  HKEY key = nullptr;
  // Value data can be written in hex, but a key name has no such form in the file, so one with a
  // line break is refused. The doubled backslash below would leave an empty name in the middle of
  // the path, and 256 characters are one over the limit for a key name.
  EXPECT_EQ(Create("Bad\nName", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Create("Empty\\\\Name", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Create(std::string(256, 'k').c_str(), &key), ERROR_INVALID_PARAMETER);
  ASSERT_EQ(Create("Victim", &key), ERROR_SUCCESS);
  // A line break in a value name is refused as well. The size of 1 is just the terminator of an
  // empty text, so only the name is at fault.
  EXPECT_EQ(RegSetValueExA(key, "a\rb", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

#endif

TEST(Registry, QueriesReportSizesMissingValuesAndShortBuffers) {
  TemporaryRegistry registry;
  HKEY key = nullptr;
  ASSERT_EQ(Create("Key", &key), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);  // a new key has no default value
  ASSERT_EQ(SetDefault(key, "hello"), ERROR_SUCCESS);
  // A null buffer asks only for the size, here 5 characters and the terminator.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  char small[3];
  // The size goes in as the room available and comes back as the room needed: 3 in, 6 out. A
  // caller can use the result to allocate a buffer and ask again.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegDeleteValueA(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // The same variable now holds a handle with fewer rights: writing depends on how the handle was
  // opened, not on the key.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Key", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SetDefault(key, "x"), ERROR_ACCESS_DENIED);  // opened for reading only
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  // Closing a predefined root key succeeds and leaves it usable, as the open on the next line
  // shows.
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Absent", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The variable still held the closed handle, so null here proves that the failed open cleared
  // it.
  EXPECT_EQ(key, nullptr);
}

TEST(Registry, EnumeratesInNameOrderAndDeletesOnlyLeaves) {
  TemporaryRegistry registry;
  // Created out of order and in mixed case to show that enumeration sorts. The last path also
  // gives gamma a subkey, which the deletions below need.
  for (const char* path : {"Top\\beta", "Top\\Alpha", "Top\\gamma\\deep"}) {
    HKEY key = nullptr;
    ASSERT_EQ(Create(path, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  HKEY top = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Top", 0, KEY_ALL_ACCESS, &top), ERROR_SUCCESS);
  std::string names;
  char name[8];
  // The loop stops at any error, so the check of index 3 afterwards makes sure it stopped because
  // the three names were used up.
  for (DWORD i = 0; RegEnumKeyA(top, i, name, sizeof name) == ERROR_SUCCESS; ++i)
    names += std::string(name) + " ";
  EXPECT_EQ(names, "Alpha beta gamma ");
  EXPECT_EQ(RegEnumKeyA(top, 3, name, sizeof name), ERROR_NO_MORE_ITEMS);
  char tiny[5];
  DWORD length = sizeof tiny;
  EXPECT_EQ(RegEnumKeyExA(top, 0, tiny, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);  // "Alpha" needs 6

  // The order of these deletions matters: a key can go only once it has no subkeys. Deleting deep
  // turns gamma into a leaf, and Top can go after Alpha and beta are gone too.
  EXPECT_EQ(RegDeleteKeyA(top, "gamma"), ERROR_ACCESS_DENIED);  // it has a subkey
  EXPECT_EQ(RegDeleteKeyA(top, "GAMMA\\deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(top, "gamma"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(top, "gamma"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Top"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(top, "Alpha"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(top, "beta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Top"), ERROR_SUCCESS);
  // The handle outlives its key.
  EXPECT_EQ(RegEnumKeyA(top, 0, name, sizeof name), ERROR_KEY_DELETED);
  // Writing through the old handle must fail and not bring the key back.
  EXPECT_EQ(SetDefault(top, "x"), ERROR_KEY_DELETED);
  RegCloseKey(top);
}

#ifndef _WIN32
TEST(Registry, AFileThatCannotBeWrittenRefusesChangesAndReadsAsEmpty) {
  TemporaryRegistry registry;
  // The registry's folder is a regular file, which stops even root.
  std::string blocker = registry.folder() + "/not-a-folder";
  WriteFile(blocker, "");
  // Points the registry below a regular file, so neither the folder nor the file can be created
  // there.
  setenv("ORVALINK_REGISTRY", (blocker + "/registry.reg").c_str(), 1);
  HKEY key = nullptr;
  EXPECT_EQ(Create("Key", &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  EXPECT_FALSE(Exists("Key"));
  // With no readable file the registry counts as empty, so there is nothing to delete. The answer
  // is that the key is missing, not that access is denied.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Key"), ERROR_FILE_NOT_FOUND);
}

TEST(Registry, AFileThatIsNotRegTextIsNeverOverwritten) {
  // The second field is printed when a check fails, since the file text alone does not show which
  // rule it breaks.
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"[HKEY_CLASSES_ROOT\\A]\n", "no header"},
      {"Windows Registry Editor Version 5.00\n@=\"x\"\n", "value before any key"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\n", "open quote"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n@=\"C:\\x\"\n",
       "unescaped backslash"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=dword:123456789\n",
       "dword too long"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex:0g\n", "bad hex"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex:00,\\\n",
       "continuation at the end"},
      {"Windows Registry Editor Version 5.00\n[A\\B]\n", "no root key"},
      {"Windows Registry Editor Version 5.00\n[HKEY_CLASSES_ROOT\\\\B]\n", "empty key name"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that each case starts with a registry file of its own.
    TemporaryRegistry registry;
    WriteFile(registry.path(), c.text);
    HKEY key = nullptr;
    // A damaged file is reported as such and not as a missing key; otherwise a caller could take
    // the registry for empty and start to fill it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "A", 0, KEY_READ, &key), ERROR_BADDB) << c.why;
    EXPECT_EQ(Create("New", &key), ERROR_BADDB) << c.why;
    // Byte for byte the same after a refused read and a refused change, so whoever wrote the file
    // can still repair it.
    EXPECT_EQ(ReadFile(registry.path()), c.text) << c.why;
  }
}

// Each change rewrites the whole file. Without a lock around reading and writing, two processes
// could start from the same contents, and the later one would drop the key of the earlier.
TEST(Registry, ProcessesWritingAtOnceKeepEachOthersKeys) {
  TemporaryRegistry registry;
  constexpr int kWriters = 4;
  constexpr int kKeysEach = 20;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      // The child counts its failures, because a failed EXPECT would be recorded only in its own
      // copy of the test state. The exit status carries the result to the parent.
      int failures = 0;
      for (int k = 0; k < kKeysEach; ++k) {
        std::string path = "Writer" + std::to_string(w) + "\\Key" + std::to_string(k);
        HKEY key = nullptr;
        failures += Create(path.c_str(), &key) != ERROR_SUCCESS;
        failures += SetDefault(key, path.c_str()) != ERROR_SUCCESS;
        RegCloseKey(key);
      }
      // Ends the child here, before it can go on with the loop and fork more children, and without
      // running the exit handlers copied from the parent.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    // All writers have to be finished before the keys are read back. A child ended by a signal
    // counts as a failure too.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      std::string path = "Writer" + std::to_string(w) + "\\Key" + std::to_string(k);
      // The value of each key is its own path, so a lost key and a value under the wrong key both
      // show. In all 80 keys are checked.
      EXPECT_EQ(DefaultOf(path.c_str()), path);
    }
  }
}

TEST(Registry, TheDefaultFileLiesInTheUsersConfigurationFolder) {
  TemporaryRegistry registry;
  // This variable overrides the location, so it has to go before the default can be seen.
  unsetenv("ORVALINK_REGISTRY");
  const char* saved = getenv("XDG_CONFIG_HOME");
  // Copied at once, because the pointer from getenv may not survive the setenv below.
  std::string previous = saved ? saved : "";
  std::string config = registry.folder() + "/config";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The test does not create the config folder or orvalink in it, so this write has to make them.
  CreateWithDefault("Key", "v");
  // The path a host can show: a buffer one short gets nothing and the size.
  const std::string expected = config + "/orvalink/registry.reg";
  // Exactly as long as the path, so there is no room for the terminator. For a path of 40
  // characters the call returns 41, the size needed, and leaves the x in place. With 41 bytes it
  // succeeds and returns 40, the length without the terminator.
  std::vector<char> path(expected.size(), 'x');
  EXPECT_EQ(GetRegistryFilePathA(path.data(), static_cast<DWORD>(path.size())),
            expected.size() + 1);
  EXPECT_EQ(path[0], 'x');
  path.resize(expected.size() + 1);
  EXPECT_EQ(GetRegistryFilePathA(path.data(), static_cast<DWORD>(path.size())), expected.size());
  EXPECT_EQ(std::string(path.data()), expected);
  // An unset variable is restored by unsetting it, since an empty value is a different state. The
  // checks above are EXPECTs, and the ASSERTs in CreateWithDefault leave only that helper, so a
  // failure there still reaches this point.
  if (saved)
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_NE(ReadFile(config + "/orvalink/registry.reg").find("[HKEY_CLASSES_ROOT\\Key]"),
            std::string::npos);
}

#endif  // !_WIN32

}  // namespace
