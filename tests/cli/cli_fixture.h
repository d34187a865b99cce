// What the tests of the `orvalink` program share: the demo printer served
// once per test suite, and lookups in the JSON the program prints.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/shared_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "run_cli.h"

namespace cli_test {

using Json = nlohmann::json;

// The demo printer's recording (community "harbor").
extern const std::string kDemoRecording;

// The provider module's file name on this platform.
extern const char kModuleFile[];

// The folder the programs run from, with the default module and its map
// files beside them, as orvalink names it (path text).
std::string BuiltFolder();
// The default module, beside the program, as orvalink names it.
std::string BuiltModule();
// name in folder, joined as orvalink prints a path (with '\' on Windows).
std::string PathIn(const std::string& folder, const std::string& name);

// A new folder name in dir holding a copy of the built module (with the
// snmp_client.dll it loads, on Windows) and the *.txt files of mapFolder
// (the built map files for ""): its path, or "" (a test failure) when the
// copy failed.
std::string CopyOfTheModule(const agents::TempDir& dir, const std::string& name,
                            const std::string& mapFolder = "");

// Where orvalink registers for runs in dir, as it names it: dir's registry
// file on POSIX, HKEY_CLASSES_ROOT (Wine's) on Windows.
std::string RegistryOf(const agents::TempDir& dir);
// The module registered as the provider's server for runs in dir; "" when
// none is.
std::string RegisteredModule(const agents::TempDir& dir);
// Whether HKEY_CLASSES_ROOT\key is there for runs in dir.
bool RegistryHolds(const agents::TempDir& dir, const std::string& key);
// Makes the provider's registration for runs in dir name path instead, as if
// its module had moved away; false when there is none.
bool MoveRegisteredModule(const agents::TempDir& dir, const std::string& path);

// Whether text holds a match of the ECMAScript regular expression pattern
// (std::regex: gtest's own regular expressions on Windows are the simple
// ones, without bracket expressions). Compiled once, in the fixture, rather
// than in every test that matches.
bool HoldsStdRegexMatch(const std::string& text, const std::string& pattern);

// The same as a gmock matcher.
MATCHER_P(ContainsStdRegex, pattern, "contains a match of /" + std::string(pattern) + "/") {
  return HoldsStdRegexMatch(arg, pattern);
}

// The member key of an object, or null.
const Json* Member(const Json& json, const char* key);

// The first node with the id, depth first through "elements" and "children".
const Json* FindElement(const Json& node, int id);

// A table's column, row by row (null where a row lacks it).
std::vector<Json> Column(const Json& table, const std::string& name);

// text as JSON; a test failure (and a discarded value) when it is not.
Json ParseOrFail(const std::string& text);

// The demo printer, shared by the tests of a suite that only read it; each
// test gets a folder (and so a registry) of its own.
class DemoPrinterTest : public testing::Test {
 protected:
  static void TearDownTestSuite() { agent_.Stop(); }
  void SetUp() override;

  CliRun Cli(std::vector<std::string> args, const std::map<std::string, std::string>& extra = {}) {
    return RunCli(dir_, args, extra);
  }
  // args with --device and the demo's community after the command.
  std::vector<std::string> Device(std::vector<std::string> args);

  static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{
      [] { return agents::SnmpsimAgent::FromFile("harbor", kDemoRecording); }};
  agents::TempDir dir_{"cli"};
};

}  // namespace cli_test
