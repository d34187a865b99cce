// The tools a user registers the module with on Windows, against Wine's
// registry: regsvr32 and regsvr32 /u, which call the module's own exports,
// and `orvalink register` and `unregister`. Each writes the nine keys of
// both classes naming the module's real path, read back with the registry
// functions, and takes them away again; a module in a folder named with ü
// or with Cyrillic letters registers that path as it is and is read through
// the registration. Windows only: the POSIX build has neither regsvr32 nor
// this registry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "cli_fixture.h"
#include "paths/path_text.h"
#include "registered_module.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct ClassKeys {
  const char* clsid;
  const char* description;
  const char* versionIndependentProgId;
  const char* progId;
};

const ClassKeys kClasses[] = {
    {"{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}", "Orvalink's Element Provider",
     "Orvalink.DSE_Provider", "Orvalink.DSE_Provider.1"},
    {"{60122FE8-1260-490A-8016-74AC18224AF7}", "SNMP Element", "Orvalink.DSE_SNMPElement",
     "Orvalink.DSE_SNMPElement.1"},
};

// Expects the nine keys of each class, the server naming the file at
// modulePath.
void ExpectRegistered(const std::string& modulePath) {
  for (const ClassKeys& c : kClasses) {
    SCOPED_TRACE(c.progId);
    const std::string classKey = std::string("CLSID\\") + c.clsid;
    EXPECT_EQ(DefaultOf(classKey), c.description);
    const std::string server = DefaultOf(classKey + "\\InprocServer32");
    std::error_code failure;
    EXPECT_TRUE(fs::equivalent(orvalink::FilePath(server), orvalink::FilePath(modulePath), failure))
        << server << " for " << modulePath;
    EXPECT_EQ(DefaultOf(classKey + "\\ProgID"), c.progId);
    EXPECT_EQ(DefaultOf(classKey + "\\VersionIndependentProgID"), c.versionIndependentProgId);
    EXPECT_EQ(DefaultOf(c.versionIndependentProgId), c.description);
    EXPECT_EQ(DefaultOf(std::string(c.versionIndependentProgId) + "\\CLSID"), c.clsid);
    EXPECT_EQ(DefaultOf(std::string(c.versionIndependentProgId) + "\\CurVer"), c.progId);
    EXPECT_EQ(DefaultOf(c.progId), c.description);
    EXPECT_EQ(DefaultOf(std::string(c.progId) + "\\CLSID"), c.clsid);
  }
}

void ExpectUnregistered() {
  for (const ClassKeys& c : kClasses) {
    for (const std::string& key :
         {std::string("CLSID\\") + c.clsid, std::string(c.versionIndependentProgId),
          std::string(c.progId)}) {
      EXPECT_EQ(DefaultOf(key), "<absent>") << key;
    }
  }
}

// Runs regsvr32 silently on path (with /u to unregister); its exit code.
DWORD Regsvr32(const std::string& path, bool unregister) {
  // As a user names it, with backslashes: regsvr32 loads the module with
  // LOAD_WITH_ALTERED_SEARCH_PATH, which finds what it loads beside it only
  // from such a path.
  const std::wstring module = orvalink::FilePath(path).make_preferred().wstring();
  std::wstring commandLine =
      std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" + module + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start regsvr32 (error " << GetLastError() << ")";
    return ~DWORD{0};
  }
  CloseHandle(process.hThread);
  DWORD code = ~DWORD{0};
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  } else {
    TerminateProcess(process.hProcess, 1);
    ADD_FAILURE() << "regsvr32 did not end";
  }
  CloseHandle(process.hProcess);
  return code;
}

class RegistrationTools : public testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  // Nothing of an earlier, failed run stays; nothing of this one either.
  void SetUp() override { RunRegistrationExport(PROVIDER_MODULE_PATH, "DllUnregisterServer"); }
  void TearDown() override { RunRegistrationExport(PROVIDER_MODULE_PATH, "DllUnregisterServer"); }

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{[] {
    return agents::SnmpsimAgent::FromFile("harbor",
                                          ORVALINK_SOURCE_DIR "/tests/data/demo/harbor.snmprec");
  }};
};

TEST_F(RegistrationTools, Regsvr32RegistersTheModuleAndUnregistersIt) {
  ASSERT_EQ(Regsvr32(PROVIDER_MODULE_PATH, false), 0u);
  ExpectRegistered(PROVIDER_MODULE_PATH);
  ASSERT_EQ(Regsvr32(PROVIDER_MODULE_PATH, true), 0u);
  ExpectUnregistered();
}

TEST_F(RegistrationTools, OrvalinkRegistersTheModuleBesideItAndUnregistersIt) {
  agents::TempDir dir("registration");
  cli_test::CliRun run = cli_test::RunCli(dir, {"register"});
  ASSERT_EQ(run.exit, 0) << cli_test::Describe(run);
  ExpectRegistered(PROVIDER_MODULE_PATH);
  run = cli_test::RunCli(dir, {"unregister"});
  ASSERT_EQ(run.exit, 0) << cli_test::Describe(run);
  ExpectUnregistered();
}

// A folder name inside the ANSI code page (ü) and one outside it (Cyrillic):
// the registry holds the module's real path, and a read through the
// registration finds the module, its map files and the printer.
TEST_F(RegistrationTools, AModuleInAFolderOfAnyNameRegistersAndReads) {
  struct Case {
    const char* folder;  // path text
    bool byRegsvr32;     // else by `orvalink register --module`
  };
  const Case cases[] = {
      {"\xC3\xBCn\xC3\xAF", true},              // ünï
      {"\xD0\x9A\xD0\xB8\xD1\x80", true},       // Кир
      {"\xC3\xBCn\xC3\xAF-cli", false},         // ünï-cli
      {"\xD0\x9A\xD0\xB8\xD1\x80-cli", false},  // Кир-cli
  };
  if (!agent_->running()) GTEST_SKIP() << "snmpsimd: " << agent_->error();
  agents::TempDir dir("registration");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = cli_test::CopyOfTheModule(dir, c.folder);
    ASSERT_NE(folder, "");
    const std::string module = cli_test::PathIn(folder, cli_test::kModuleFile);
    if (c.byRegsvr32) {
      ASSERT_EQ(Regsvr32(module, false), 0u);
    } else {
      cli_test::CliRun run = cli_test::RunCli(dir, {"register", "--module", module});
      ASSERT_EQ(run.exit, 0) << cli_test::Describe(run);
      EXPECT_THAT(run.out, HasSubstr(module));
    }
    ExpectRegistered(module);

    cli_test::CliRun run =
        cli_test::RunCli(dir, {"read", "--registered", "--device", agent_->address(), "--community",
                               "harbor", "sysName"});
    ASSERT_EQ(run.exit, 0) << cli_test::Describe(run);
    EXPECT_EQ(run.out, "sysName (705)  string  demo-printer\n");
    ASSERT_EQ(Regsvr32(module, true), 0u);
    ExpectUnregistered();
  }
}

}  // namespace
