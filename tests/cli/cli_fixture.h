// What the tests of the `orvalink` program share: the demo printer served
// once per test suite, and lookups in the JSON the program prints.
#pragma once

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
