// `orvalink read` over SNMPv3: every user of the agents reads the demo
// printer (snmpsimd, the context naming the recording) as SNMPv2c reads it;
// snmpd's refusals each have their message and exit 1; options that do not
// agree are usage errors. Run by the secrets check, and every run's output
// is printed for it: no passphrase or key may show.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/v3_agents.h"
#include "cli_fixture.h"
#include "snmp_client/secrets_list.h"
#include "snmp_client/v3_users.h"

namespace cli_test {
namespace {

using snmp_client::AuthProtocol;
using snmp_client::PrivProtocol;
using snmp_client_tests::kV3Users;
using snmp_client_tests::V3User;

// The command line and environment of a read as user: the protocols by the
// names the options take, the passphrases in the environment.
struct V3Read {
  // What follows the program's name, beginning with the read command; RunCli supplies the program
  // itself.
  std::vector<std::string> args;
  // Goes to RunCli as its extra variables, so it holds for one run and does not change the test's
  // own environment.
  std::map<std::string, std::string> environment;
};

// Cases that need a refused read take this result and spoil one part of it, so what it returns has
// to be a consistent read as it stands.
V3Read AsUser(const std::string& address, const V3User& user, const std::string& context) {
  V3Read read{{"read", "--json", "--device", address, "--timeout", "1", "--retries", "1",
               "--snmp-version", "3", "--user", user.name},
              {}};
  // An empty context leaves the option out altogether instead of passing an empty value.
  if (!context.empty()) read.args.insert(read.args.end(), {"--context", context});
  // Protocol and passphrase are added together or not at all: one without the other is a usage
  // error with exit 2, as the last test here checks.
  if (user.auth != AuthProtocol::kNone) {
    read.args.insert(read.args.end(),
                     {"--auth-protocol", snmp_client::AuthProtocolName(user.auth)});
    read.environment["ORVALINK_AUTH_PASSPHRASE"] = user.authPassphrase;
  }
  if (user.priv != PrivProtocol::kNone) {
    read.args.insert(read.args.end(),
                     {"--priv-protocol", snmp_client::PrivProtocolName(user.priv)});
    read.environment["ORVALINK_PRIV_PASSPHRASE"] = user.privPassphrase;
  }
  return read;
}

// The agents are static, so the tests of the suite share them, while dir_ is made anew for each
// test. Tests call Run and not RunCli directly, since only Run prints the output that the secrets
// check looks through.
class CliV3Test : public testing::Test {
 protected:
  // googletest calls this once, after the suite's last test. Stopping the agents in a destructor
  // or TearDown would take them away from the tests still to come.
  static void TearDownTestSuite() {
    simulated_.Stop();
    snmpd_.Stop();
  }

  // Runs orvalink and shows what it printed to the secrets check.
  CliRun Run(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& environment = {}) {
    CliRun run = RunCli(dir_, args, environment);
    // Printed before the caller checks anything, so a run that fails its test is shown as well.
    std::cout << run.out << run.err << std::flush;
    return run;
  }

  // The recording goes by the name "harbor", which the tests give as the community in SNMPv2c and
  // as the context in SNMPv3.
  static inline agents::SharedAgent<agents::SnmpsimAgent> simulated_{[] {
    return std::make_unique<agents::SnmpsimAgent>(
        std::vector<std::pair<std::string, std::string>>{
            {"harbor", agents::ReadTextFile(kDemoRecording)}},
        agents::SnmpsimV3Arguments());
  }};
  static inline agents::SharedAgent<agents::SnmpdAgent> snmpd_{
      [] { return std::make_unique<agents::SnmpdAgent>(agents::WithV3Users()); }};
  agents::TempDir dir_{"cli_v3"};
};

TEST_F(CliV3Test, EveryUserReadsWhatV2cReads) {
  // An agent that is not running skips the test and does not fail it; the reason is in the skip
  // message.
  if (!simulated_->running()) GTEST_SKIP() << "snmpsimd: " << simulated_->error();
  const std::string address = simulated_->address();
  // The baseline for the loop below. RunCli drops any inherited ORVALINK_COMMUNITY before it sets
  // this one.
  const CliRun v2c = Run({"read", "--json", "--device", address, "--timeout", "1", "--retries", "1",
                          "--snmp-version", "2c"},
                         {{"ORVALINK_COMMUNITY", "harbor"}});
  // An ASSERT, because comparing the SNMPv3 runs with a failed baseline would tell nothing.
  ASSERT_EQ(v2c.exit, 0) << Describe(v2c);
  for (const V3User& user : kV3Users) {
    SCOPED_TRACE(user.name);
    if (!agents::PlatformHas(user)) continue;  // said by the client library's tests
    const V3Read read = AsUser(address, user, "harbor");
    const CliRun v3 = Run(read.args, read.environment);
    EXPECT_EQ(v3.exit, 0) << Describe(v3);
    // The whole output must match, so --json may print nothing that depends on the SNMP version or
    // the user.
    EXPECT_EQ(v3.out, v2c.out);
  }
}

TEST_F(CliV3Test, RefusalsHaveTheirMessages) {
  if (!snmpd_->running()) GTEST_SKIP() << "snmpd: " << snmpd_->error();
  agents::ListV3Secrets(snmpd_->address(), snmpd_->read_community());
  const std::string address = snmpd_->address();
  // Picked by position: the cases below rely on entry 0 being the user "md5des" with protocol MD5,
  // and on entry 8 being "authonly", which has authentication but no privacy. Reordering kV3Users
  // breaks them.
  const V3User& md5des = kV3Users[0];
  const V3User& authOnly = kV3Users[8];
  struct Case {
    const char* what;
    V3Read read;
    // The start of what stderr must hold. Some cases stop before the hint in parentheses; the
    // first one gives the line to its end.
    std::string message;
  };
  std::vector<Case> cases;
  {
    V3Read read = AsUser(address, md5des, "");
    read.environment["ORVALINK_AUTH_PASSPHRASE"] = "not-the-phrase";
    cases.push_back({"wrong passphrase", read,
                     "orvalink: " + address +
                         ": authentication failed for user \"md5des\" (check the passphrase and "
                         "the protocol)\n"});
  }
  {
    V3Read read = AsUser(address, md5des, "");
    // Matches whole arguments, so "MD5" is replaced but the user name "md5des" stays. If the
    // protocol's name were spelled otherwise, nothing would change and the read would be a valid
    // one.
    for (std::string& arg : read.args) {
      if (arg == "MD5") arg = "SHA";
    }
    cases.push_back({"wrong protocol", read,
                     "orvalink: " + address + ": authentication failed for user \"md5des\""});
  }
  {
    V3Read read = AsUser(address, md5des, "");
    // The authentication passphrase stays right, so that the refusal is about privacy alone.
    read.environment["ORVALINK_PRIV_PASSPHRASE"] = "not-the-phrase";
    cases.push_back(
        {"wrong privacy passphrase", read,
         "orvalink: " + address + ": privacy failed for user \"md5des\" (check the privacy"});
  }
  {
    V3Read read = AsUser(address, md5des, "");
    for (std::string& arg : read.args) {
      if (arg == "md5des") arg = "nobody";
    }
    cases.push_back({"unknown user", read, "orvalink: " + address + ": unknown user \"nobody\""});
  }
  {
    V3Read read = AsUser(address, authOnly, "");
    // AsUser added no privacy for this user. The passphrase has to come with the protocol, or the
    // run would end as a usage error with exit 2 before reaching the agent.
    read.args.insert(read.args.end(), {"--priv-protocol", "AES"});
    read.environment["ORVALINK_PRIV_PASSPHRASE"] = "some-priv-phrase";
    cases.push_back(
        {"a level the user does not have", read,
         "orvalink: " + address + ": unsupported security level authPriv for user \"authonly\""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Wrong passphrases are listed too, and before the run, so that the list already holds them
    // when Run prints the output.
    for (auto [key, value] : c.read.environment) snmp_client_tests::Secrets().Add(value);
    std::vector<std::string> args = c.read.args;
    args.insert(args.end(), {"--timeout", "0.5", "--retries", "0"});
    const CliRun run = Run(args, c.read.environment);
    EXPECT_EQ(run.exit, 1) << Describe(run);
    // Compares from the first character, so anything printed ahead of the message fails the case.
    // An output shorter than the message is compared whole and fails as well.
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << Describe(run);
  }
}

// Options that do not agree are usage errors, before anything is sent.
TEST_F(CliV3Test, OptionsThatDoNotAgreeAreUsageErrors) {
  // Agrees with itself as it stands, a user with neither authentication nor privacy, so each error
  // below comes from what its case adds. No agent is used, hence no skip.
  const std::vector<std::string> base = {"read", "--device", "127.0.0.1:9", "--snmp-version",
                                         "3",    "--user",   "monitor"};
  struct Case {
    std::vector<std::string> more;
    std::map<std::string, std::string> environment;
    // Looked for anywhere in stderr, unlike the messages of the refusals, which must come first.
    const char* message;
  } cases[] = {
      {{"--auth-protocol", "SHA"}, {}, "an authentication protocol without its passphrase"},
      {{}, {{"ORVALINK_AUTH_PASSPHRASE", "auth-phrase-x"}}, "passphrase without its protocol"},
      {{"--priv-protocol", "DES"},
       {{"ORVALINK_PRIV_PASSPHRASE", "priv-phrase-x"}},
       "privacy needs authentication"},
      {{"--auth-protocol", "SHA", "--priv-protocol", "AES"},
       {{"ORVALINK_AUTH_PASSPHRASE", "auth-phrase-x"}},
       "a privacy protocol without its passphrase"},
  };
  // The same words as in the table above; a passphrase changed there has to be changed here.
  snmp_client_tests::Secrets().Add("auth-phrase-x");
  snmp_client_tests::Secrets().Add("priv-phrase-x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    const CliRun run = Run(args, c.environment);
    EXPECT_EQ(run.exit, 2) << Describe(run);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << Describe(run);
  }
  // Only stdout is searched, so the help has to be printed there.
  const CliRun help = Run({"read", "--help"});
  for (const char* option : {"--user", "--auth-protocol", "--priv-protocol", "--context",
                             "--auth-passphrase-file", "--priv-passphrase-file"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace cli_test
