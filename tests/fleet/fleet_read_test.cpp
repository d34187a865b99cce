// `orvalink read` over a fleet: 200 simulated printers behind delaying
// proxies read 32 at a time, each printer's values equal to a lone read of
// it, in the order the devices file gives them; and the fleet's own
// failures: a dead printer among live ones, bad devices files and auths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/fault_agent.h"
#include "agents/fault_mib.h"
#include "agents/printer_fleet.h"
#include "agents/temp_dir.h"
#include "run_cli.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// The JSON documents of a run, one a line.
std::vector<Json> Lines(const std::string& out) {
  std::vector<Json> documents;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    documents.push_back(Json::parse(line, nullptr, false));
  return documents;
}

// sysName and the supplies' levels: six exchanges a printer, so that the
// test stays short even where the exchanges of several trees cannot overlap.
const std::vector<std::string> kElements = {"705", "2859"};

std::vector<std::string> ReadArgs(std::vector<std::string> args) {
  args.insert(args.begin(), "read");
  args.insert(args.end(), {"--json"});
  args.insert(args.end(), kElements.begin(), kElements.end());
  return args;
}

TEST(FleetReadTest, TwoHundredDelayedPrintersReadAsEachAlone) {
  agents::PrinterFleet fleet(200, 8, 10ms);
  if (!fleet.running()) GTEST_SKIP() << fleet.error();
  agents::TempDir dir("fleet");
  std::string delayed = fleet.WriteFiles(dir, false, "delayed.txt");
  std::string direct = fleet.WriteFiles(dir, true, "direct.txt");

  cli_test::CliRun together = cli_test::RunCli(
      dir,
      ReadArgs({"--devices", delayed, "--config", dir.path() + "/fleet.yml", "--parallel", "32"}));
  ASSERT_EQ(together.exit, 0) << cli_test::Describe(together);
  cli_test::CliRun alone = cli_test::RunCli(
      dir,
      ReadArgs({"--devices", direct, "--config", dir.path() + "/fleet.yml", "--parallel", "1"}));
  ASSERT_EQ(alone.exit, 0) << cli_test::Describe(alone);

  std::vector<Json> fleetLines = Lines(together.out);
  std::vector<Json> aloneLines = Lines(alone.out);
  ASSERT_EQ(fleetLines.size(), 200u);
  ASSERT_EQ(aloneLines.size(), 200u);
  for (size_t i = 0; i < fleetLines.size(); ++i) {
    SCOPED_TRACE("printer " + std::to_string(i));
    ASSERT_FALSE(fleetLines[i].is_discarded());
    EXPECT_TRUE(fleetLines[i]["complete"].get<bool>());
    EXPECT_EQ(fleetLines[i]["elements"], aloneLines[i]["elements"]);
    // The order of the file, and each printer's own values: its name, and
    // each supply's level in the row of that supply's instance.
    const Json& elements = fleetLines[i]["elements"];
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].value("value", Json()), "printer-" + agents::PrinterFleet::Community(i));
    const Json rows = elements[1].value("rows", Json::array());
    ASSERT_EQ(rows.size(), 4u);
    for (size_t s = 1; s <= rows.size(); ++s) {
      EXPECT_EQ(rows[s - 1].value("instance", Json()), "1." + std::to_string(s));
      EXPECT_EQ(rows[s - 1].value("prtMarkerSuppliesLevel", Json()), (i * 7 + s * 13) % 101);
    }
  }
  // A lone read in its own run, for a few of them.
  std::istringstream devices(agents::ReadTextFile(direct));
  std::vector<std::string> addresses;
  for (std::string line; std::getline(devices, line);) {
    if (!line.empty() && line[0] != '#') addresses.push_back(line.substr(0, line.find(' ')));
  }
  for (size_t i : {size_t{0}, size_t{77}, size_t{199}}) {
    cli_test::CliRun one = cli_test::RunCli(dir, ReadArgs({"--device", addresses[i], "--community",
                                                           agents::PrinterFleet::Community(i)}));
    ASSERT_EQ(one.exit, 0) << cli_test::Describe(one);
    EXPECT_EQ(Json::parse(one.out)["elements"], fleetLines[i]["elements"]) << "printer " << i;
  }
}

TEST(FleetReadTest, TheExitStatusIsTheMostSevereOfTheDevices) {
  agents::PrinterFleet fleet(2, 1, 0ms);
  if (!fleet.running()) GTEST_SKIP() << fleet.error();
  agents::TempDir dir("fleet");
  std::string file = fleet.WriteFiles(dir, true, "devices.txt");
  // A printer that never answers between the two, given up on soon; the
  // live ones keep the default timeout, however loaded the machine. Its
  // port stays held while the test runs, so no other test's agent can take
  // it and answer.
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ASSERT_TRUE(silent.running());
  std::string config = dir.path() + "/with-dead.yml";
  dir.WriteFile("with-dead.yml",
                agents::ReadTextFile(dir.path() + "/fleet.yml") +
                    "  dead:\n    community: none\n    timeout: 0.2\n    retries: 0\n");
  std::string dead = silent.address();
  std::string text = agents::ReadTextFile(file);
  size_t second = text.find('\n', text.find('\n') + 1) + 1;
  dir.WriteFile("with-dead.txt",
                text.substr(0, second) + dead + " auth=dead\n" + text.substr(second));

  cli_test::CliRun run = cli_test::RunCli(
      dir, ReadArgs({"--devices", dir.path() + "/with-dead.txt", "--config", config}));
  EXPECT_EQ(run.exit, 1) << cli_test::Describe(run);
  std::vector<Json> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(lines[0]["complete"].get<bool>());
  EXPECT_EQ(lines[1]["device"], dead);
  EXPECT_EQ(lines[1]["outcome"], "failed");
  EXPECT_EQ(lines[1]["exit"], 1);
  EXPECT_THAT(lines[1]["message"].get<std::string>(), HasSubstr("no answer from " + dead));
  EXPECT_TRUE(lines[2]["complete"].get<bool>());

  // Text: one block per device, the dead one saying why; on a terminal,
  // progress counts the devices done.
  cli_test::CliRun textRun = cli_test::RunCli(
      dir, {"read", "--devices", dir.path() + "/with-dead.txt", "--config", config, "705"}, {},
      cli_test::Terminal::kStderr);
  EXPECT_EQ(textRun.exit, 1) << cli_test::Describe(textRun);
  EXPECT_THAT(textRun.err, HasSubstr("\rreading 1/3 devices"));
  EXPECT_THAT(textRun.err, HasSubstr("\rreading 3/3 devices"));
  EXPECT_THAT(textRun.err, Not(HasSubstr("reading 1/1 elements"))) << "no device's own progress";
  EXPECT_THAT(textRun.out, HasSubstr("device " + dead + "\n  failed: no answer from " + dead));
  EXPECT_LT(textRun.out.find("printer-p000"), textRun.out.find(dead));
  EXPECT_LT(textRun.out.find(dead), textRun.out.find("printer-p001"));

  struct Case {
    const char* devices;  // the devices file
    const char* config;   // the configuration, "" for none
    const char* says;
  } cases[] = {
      {"127.0.0.1:1 auth=p000\n127.0.0.1:99999\n", "fleet.yml", "devices.bad:2: "},
      {"127.0.0.1:1 auth=nobody\n", "fleet.yml",
       "devices.bad:1: the configuration has no auth nobody"},
      {"127.0.0.1:1 auth=p000\n", "", "devices.bad:1: auth=p000 needs --config FILE"},
      {"127.0.0.1:1 community=secret-value\n", "fleet.yml",
       "devices.bad:1: after the address only auth=NAME"},
      {"# nothing\n", "fleet.yml", "names no device"},
      {"127.0.0.1:1\n", "broken.yml", "broken.yml:2: auths.a.version"},
  };
  dir.WriteFile("broken.yml", "auths:\n  a: {community: secret-value, version: 7}\n");
  for (const Case& c : cases) {
    dir.WriteFile("devices.bad", c.devices);
    std::vector<std::string> args = {"read", "--devices", dir.path() + "/devices.bad"};
    if (*c.config != '\0') args.insert(args.end(), {"--config", dir.path() + "/" + c.config});
    cli_test::CliRun bad = cli_test::RunCli(dir, args);
    EXPECT_EQ(bad.exit, 2) << c.devices << cli_test::Describe(bad);
    EXPECT_THAT(bad.err, HasSubstr(c.says)) << c.devices;
    EXPECT_THAT(bad.err + bad.out, Not(HasSubstr("secret-value")));
    EXPECT_EQ(bad.out, "") << "nothing is read before the devices are checked";
  }
}

// An auth's SNMP version is the one its devices are read with: a printer
// that answers SNMPv2c only is read through an auth of version 2, and gives
// no answer through one of version 1 or when --snmp-version 1 overrides.
TEST(FleetReadTest, AnAuthsSnmpVersionReachesItsDevices) {
  agents::FaultMib mib;
  mib.Add("1.3.6.1.2.1.1.5.0", "v2c-printer");
  agents::FaultAgent::Script answer = mib.Script();
  agents::FaultAgent agent(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        if (request.decoded && request.message.version == 1) answer(request, reply);
      });
  ASSERT_TRUE(agent.running());
  agents::TempDir dir("fleet");
  std::string config = dir.path() + "/auths.yml";
  dir.WriteFile("auths.yml",
                "auths:\n"
                "  two: {community: c, version: 2}\n"
                "  one: {community: c, version: 1, timeout: 0.2, retries: 0}\n");
  std::string devices = dir.path() + "/devices.txt";
  dir.WriteFile("devices.txt", agent.address() + " auth=two\n" + agent.address() + " auth=one\n");

  cli_test::CliRun run =
      cli_test::RunCli(dir, ReadArgs({"--devices", devices, "--config", config}));
  EXPECT_EQ(run.exit, 1) << cli_test::Describe(run);
  std::vector<Json> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_TRUE(lines[0].value("complete", false)) << lines[0].dump();
  EXPECT_EQ(lines[0].value(Json::json_pointer("/elements/0/value"), Json()), "v2c-printer");
  EXPECT_EQ(lines[1].value("outcome", ""), "failed");

  cli_test::CliRun overridden =
      cli_test::RunCli(dir, ReadArgs({"--devices", devices, "--config", config, "--snmp-version",
                                      "1", "--timeout", "0.2", "--retries", "0"}));
  EXPECT_EQ(overridden.exit, 1) << cli_test::Describe(overridden);
  for (const Json& line : Lines(overridden.out)) EXPECT_EQ(line.value("outcome", ""), "failed");
}

}  // namespace
