// One table of what a read of a device comes to, held against every host
// that reads one: `orvalink read`, `orvalink status`, the fleet read (two
// devices at once) and the exporter's probe. Each says the same of the same
// device and ends the same way: the exit status, the message on stderr, and
// the exporter's orvalink_up and orvalink_probe_outcome.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "agents/junk_replies.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "cli_fixture.h"
#include "exporter_fixture.h"
#include "snmp_client/octet_str.h"

namespace {

using cli_test::CliRun;
using cli_test::Describe;
using cli_test::RunCli;
using exporter_test::ExporterProcess;
using testing::HasSubstr;
using testing::Not;

// A device for one run: the agent, kept alive while the run lasts, and its
// address. Empty address: the agent could not start (why says so).
struct Agent {
  std::shared_ptr<void> agent;
  std::string address;
  std::string why;
};

// A device that answers its first `answered` requests (every object reads
// "answer") and no more.
Agent FallingSilent(int answered) {
  auto count = std::make_shared<std::atomic<int>>(0);
  auto agent = std::make_shared<agents::FaultAgent>(
      [count, answered](const agents::FaultAgent::Request& request,
                        agents::FaultAgent::Replier& reply) {
        if (!request.decoded || count->fetch_add(1) >= answered) return;
        std::vector<snmp_client::Vb> vbs = request.message.pdu.vbs();
        for (snmp_client::Vb& vb : vbs) vb.set_value(snmp_client::OctetStr("answer"));
        reply.Send(agents::FaultAgent::Respond(request, vbs));
      });
  return {agent, agent->running() ? agent->address() : "", "the fault agent did not start"};
}

struct Case {
  const char* outcome;  // orvalink_probe_outcome's label
  std::function<Agent()> device;
  bool v2c;          // read over SNMPv2c (--snmp-version 2c, the auth's version 2)
  int exit;          // of read, status and the fleet read
  bool up;           // the exporter's orvalink_up
  const char* says;  // on stderr; "" for nothing said
};

const char kConfig[] =
    "auths:\n"
    "  one: {community: harbor, timeout: 0.2, retries: 0}\n"
    "  two: {community: harbor, version: 2, timeout: 0.2, retries: 0}\n";

std::vector<Case> Cases() {
  return {
      {"complete",
       [] {
         auto agent = agents::SnmpsimAgent::FromFile("harbor", cli_test::kDemoRecording);
         std::string address = agent->running() ? agent->address() : "";
         std::string why = agent->error();
         return Agent{std::shared_ptr<agents::SnmpsimAgent>(std::move(agent)), address, why};
       },
       false, 0, true, ""},
      {"stopped", [] { return FallingSilent(2); }, false, 1, true, " stopped answering: "},
      {"silent",
       [] {
         auto agent = std::make_shared<agents::FaultAgent>(
             [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
         return Agent{agent, agent->running() ? agent->address() : "", "no fault agent"};
       },
       false, 1, false, "no answer from "},
      {"snmpv1_only",
       [] {
         agents::SnmpdOptions options;
         options.v1Only = true;
         auto agent = std::make_shared<agents::SnmpdAgent>(options);
         return Agent{agent, agent->running() ? agent->address() : "", agent->error()};
       },
       true, 1, false, " answers SNMPv1 only: "},
      {"unusable_replies",
       [] {
         auto agent =
             std::make_shared<agents::FaultAgent>(agents::AnswerWith(agents::JunkReplies()[0]));
         return Agent{agent, agent->running() ? agent->address() : "", "no fault agent"};
       },
       false, 1, false, ", but no reply could be used ("},
  };
}

// The "orvalink: " lines of a run's stderr.
std::string Said(const std::string& err) {
  std::string said;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("orvalink: ", 0) == 0) said += line + "\n";
  }
  return said;
}

void ExpectSays(const CliRun& run, const Case& c, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(run.exit, c.exit) << Describe(run);
  if (*c.says == '\0') {
    EXPECT_EQ(Said(run.err), "") << Describe(run);
  } else {
    EXPECT_THAT(run.err, HasSubstr(c.says)) << Describe(run);
  }
  EXPECT_THAT(run.out + run.err, Not(HasSubstr("harbor"))) << "no community shown";
}

TEST(ReadOutcomesTest, EveryHostSaysTheSameOfTheSameDevice) {
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  agents::TempDir dir("outcomes");
  dir.WriteFile("auths.yml", kConfig);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.outcome);
    std::vector<std::string> options = {"--community", "harbor",    "--timeout",
                                        "0.2",         "--retries", "0"};
    if (c.v2c) options.insert(options.end(), {"--snmp-version", "2c"});
    for (const char* command : {"read", "status"}) {
      Agent device = c.device();
      if (device.address.empty()) GTEST_SKIP() << device.why;
      std::vector<std::string> args = {command, "--device", device.address};
      args.insert(args.end(), options.begin(), options.end());
      ExpectSays(RunCli(dir, args), c, command);
    }
    {
      // Two devices at once, one named by --device, one by a devices file
      // with its auth: the same outcome for both.
      Agent first = c.device();
      Agent second = c.device();
      if (first.address.empty() || second.address.empty()) GTEST_SKIP() << first.why;
      dir.WriteFile("devices.txt",
                    second.address + " auth=" + std::string(c.v2c ? "two" : "one") + "\n");
      std::vector<std::string> args = {"read",
                                       "--device",
                                       first.address,
                                       "--devices",
                                       dir.path() + "/devices.txt",
                                       "--config",
                                       dir.path() + "/auths.yml"};
      args.insert(args.end(), options.begin(), options.end());
      CliRun run = RunCli(dir, args);
      ExpectSays(run, c, "the fleet read");
      if (*c.says != '\0') {
        EXPECT_THAT(run.err, HasSubstr(first.address)) << Describe(run);
        EXPECT_THAT(run.err, HasSubstr(second.address)) << Describe(run);
      }
    }
    {
      Agent device = c.device();
      if (device.address.empty()) GTEST_SKIP() << device.why;
      ExporterProcess::Reply reply =
          exporter.Get("/probe?target=" + device.address + "&auth=" + (c.v2c ? "two" : "one"), "5");
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_THAT(reply.body, HasSubstr(std::string("\norvalink_up ") + (c.up ? "1" : "0") + "\n"))
          << reply.body;
      EXPECT_THAT(reply.body, HasSubstr("\norvalink_probe_outcome{outcome=\"" +
                                        std::string(c.outcome) + "\"} 1\n"))
          << reply.body;
    }
  }
}

// A module that gives no provider: every host ends with exit status 3 and
// says so, the exporter at its start.
TEST(ReadOutcomesTest, NoProviderEndsEveryHostWithThree) {
  agents::TempDir dir("outcomes");
  dir.WriteFile("devices.txt", "127.0.0.1\n");
  const std::string module = dir.path() + "/no_such_module.so";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"read", "--device", "127.0.0.1", "--module", module},
        std::vector<std::string>{"status", "--device", "127.0.0.1", "--module", module},
        std::vector<std::string>{"read", "--device", "127.0.0.1", "--devices",
                                 dir.path() + "/devices.txt", "--module", module}}) {
    CliRun run = RunCli(dir, args);
    EXPECT_EQ(run.exit, 3) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(module)) << Describe(run);
  }
  ExporterProcess exporter(kConfig, {"--module", module});
  int status = -1;
  ASSERT_TRUE(exporter.process().WaitForExit(std::chrono::seconds(20), &status));
  EXPECT_EQ(status, 3) << agents::ReadTextFile(exporter.log());
  EXPECT_THAT(agents::ReadTextFile(exporter.log()), HasSubstr(module));
}

}  // namespace
