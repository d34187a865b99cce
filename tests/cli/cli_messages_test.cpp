// What `orvalink` says when things go wrong, and how it ends: usage errors
// (exit 2) that name their bad part, a device that does not answer, answers
// only with replies that cannot be used, or stops answering part-way (exit
// 1, with what was read), and reads over IPv6.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "agents/fault_agent.h"
#include "agents/free_port.h"
#include "agents/junk_replies.h"
#include "agents/snmpd_agent.h"
#include "agents/snmpsim_agent.h"
#include "agents/wire_proxy.h"
#include "cli_fixture.h"
#include "snmp_client/octet_str.h"

namespace {

using cli_test::CliRun;
using cli_test::Describe;
using cli_test::FindElement;
using cli_test::Json;
using cli_test::ParseOrFail;
using cli_test::RunCli;
using testing::HasSubstr;
using testing::Not;

// The program's help names every command, each of which has a help of its
// own; a command of commands given alone lists them.
TEST(CliMessagesTest, TheHelpListsEveryCommand) {
  agents::TempDir dir("cli");
  CliRun help = RunCli(dir, {"--help"});
  EXPECT_EQ(help.exit, 0) << Describe(help);
  for (const char* command : {"read", "status", "set", "schema", "register", "unregister",
                              "check-maps", "maps from-mib", "exporter"}) {
    EXPECT_THAT(help.out, HasSubstr(std::string("\n  ") + command + " ")) << command;
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back("--help");
    CliRun own = RunCli(dir, args);
    EXPECT_EQ(own.exit, 0) << Describe(own);
    EXPECT_THAT(own.out, HasSubstr("Usage: orvalink " + std::string(command))) << Describe(own);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"maps"}, std::vector<std::string>{"maps", "--help"}}) {
    CliRun maps = RunCli(dir, args);
    EXPECT_EQ(maps.exit, 0) << Describe(maps);
    EXPECT_THAT(maps.out, HasSubstr("\n  from-mib ")) << Describe(maps);
  }
  CliRun unknown = RunCli(dir, {"maps", "--community=s3cret"});
  EXPECT_EQ(unknown.exit, 2) << Describe(unknown);
  EXPECT_THAT(unknown.err, Not(HasSubstr("s3cret")));
}

TEST(CliMessagesTest, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
  agents::TempDir dir("cli");
  struct Case {
    std::vector<std::string> args;
    const char* message;  // a part of what stderr says
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command"},
      {{"read"}, "needs --device"},
      {{"read", "--device", "127.0.0.1", "--timeout", "soon"}, "--timeout"},
      {{"read", "--device", "127.0.0.1", "--bogus"}, "unknown option --bogus"},
      {{"read", "--device", "127.0.0.1:abc"},
       "the port \"abc\" of \"127.0.0.1:abc\" is not a number"},
      {{"read", "--device", ":99999"}, "\":99999\" has no host"},
      {{"read", "--device", "300.1.1.1"}, "\"300.1.1.1\" is not an IPv4 address"},
      {{"read", "--device", "127.0.0.1", "4242"}, "no element with id 4242"},
      {{"read", "--device", "127.0.0.1", "sysNom"}, "no element named \"sysNom\""},
      {{"set", "--device", "127.0.0.1", "705"}, "ID=VALUE"},
      {{"set", "--device", "127.0.0.1", "701@2=x"}, "not in a table"},
      {{"set", "--device", "127.0.0.1", "2562=x"}, "name the row"},
      {{"set", "--device", "127.0.0.1", "2560@1=many"}, "takes a number"},
      {{"set", "--device", "127.0.0.1", "802=2026-12-18"}, "DateAndTime"},
      {{"set", "--device", "127.0.0.1", "2500=x"}, "is a table, not a value"},
      {{"set", "--device", "127.0.0.1", "sysDescr=x"},
       "sysDescr (701) is read-only in the map files; --force"},
      {{"check-maps", "a", "b"}, "one folder"},
  };
  for (const Case& c : cases) {
    CliRun run = RunCli(dir, c.args);
    EXPECT_EQ(run.exit, 2) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("orvalink: ")) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(c.message)) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr("--help"));
    EXPECT_EQ(run.out, "");
  }
  CliRun run = RunCli(dir, {"--version"});
  EXPECT_EQ(run.exit, 0);
  // The version and the product's name, as the Windows version resources say them.
  EXPECT_THAT(run.out,
              cli_test::ContainsStdRegex(
                  "^orvalink [0-9]+\\.[0-9]+ \\(Orvalink printer status provider, .+\\)\n$"));
  for (const char* command :
       {"read", "status", "set", "schema", "register", "unregister", "check-maps"}) {
    run = RunCli(dir, {command, "--help"});
    EXPECT_EQ(run.exit, 0) << command;
    EXPECT_THAT(run.out, HasSubstr("Exit status:")) << command;
  }
}

// Addresses and devices-file lines come back in messages with their control
// characters escaped, a NUL among them, on stderr and stdout alike.
TEST(CliMessagesTest, MessagesEscapeControlCharactersTheyRepeat) {
  agents::TempDir dir("cli");
  const std::string devices = dir.path() + "/devices";
  struct Case {
    std::string devicesFile;  // empty: the --device value alone is given
    std::string device;
    const char* shown;  // what the message says of it
  } cases[] = {
    {"",
     "print\x1b]0;pwned\x07"
     "er:abc",
     "print\\x1B]0;pwned\\x07er:abc"},
#if !defined(_WIN32)
    // A lone C1 byte is not UTF-8, which a Windows command line must be.
    {"", "\x1b[2J300.1.1.1\x9b", "\\x1B[2J300.1.1.1"},
#endif
    {"", "\x1b[2J300.1.1.1", "\\x1B[2J300.1.1.1"},
    {"print\x1b]0;pwned\x07"
     "er:x\n",
     "", "print\\x1B]0;pwned\\x07er"},
    {std::string("a\0b\x1b:1\n", 7), "", "\"a\\x00b\\x1B"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"read"};
    if (!c.devicesFile.empty()) {
      std::ofstream(devices, std::ios::binary) << c.devicesFile;
      args.insert(args.end(), {"--devices", devices});
    } else {
      args.insert(args.end(), {"--device", c.device});
    }
    CliRun run = RunCli(dir, args);
    EXPECT_NE(run.exit, 0) << Describe(run);
    EXPECT_THAT(run.err, HasSubstr(c.shown)) << Describe(run);
    for (const std::string& output : {run.err, run.out}) {
      EXPECT_EQ(output.find_first_of(std::string("\x1b\x07\0", 3)), std::string::npos)
          << Describe(run);
    }
  }
}

// No answer at all: a message, exit 1, and nothing on stdout. Without a
// community the message says the provider's default was used.
TEST(CliMessagesTest, AnUnreachableDeviceEndsWithAMessage) {
  agents::SilentUdpPort silent;
  ASSERT_NE(silent.port(), 0);
  agents::TempDir dir("cli");
  const std::string address = silent.address();
  const std::string defaultNote = "no community was given, so the provider's default one was used";
  struct Case {
    std::vector<std::string> extra;
    bool mentionsDefault;
  };
  const Case cases[] = {
      {{}, true},
      {{"--json"}, true},
      {{"--community", "public"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"read", "--device",  address, "--timeout",
                                  "0.2",  "--retries", "0"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    CliRun run = RunCli(dir, args);
    EXPECT_EQ(run.exit, 1) << Describe(run);
    EXPECT_EQ(run.out, "") << "no tree of blanks";
    EXPECT_THAT(run.err, HasSubstr("orvalink: no answer from " + address +
                                   " (waited 0.2 s per try, 0 retries)"));
    EXPECT_EQ(run.err.find(defaultNote) != std::string::npos, c.mentionsDefault) << run.err;
  }
  CliRun run =
      RunCli(dir, {"set", "--device", address, "--timeout", "0.2", "--retries", "0", "705=x"});
  EXPECT_EQ(run.exit, 1) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr("sysName (705) = x: no answer from " + address));
}

// A device that answers reads but drops the set, as agents do with a wrong
// write community, is said to; the community itself is never shown.
TEST(CliMessagesTest, ASetDroppedByADeviceThatAnswersReadsNamesTheWriteCommunity) {
  agents::SnmpsimAgent agent("harbor", "1.3.6.1.2.1.1.6.0|4|Cellar\n");
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  const std::string address = agent.address();
  CliRun run =
      RunCli(dir, {"set", "--device", address, "--community", "harbor", "--write-community",
                   "wr0ng-s3cret", "--timeout", "0.3", "--retries", "0", "sysLocation=Attic"});
  EXPECT_EQ(run.exit, 1) << Describe(run);
  EXPECT_EQ(run.out, "sysLocation (706) = Attic: no answer from " + address +
                         " to the set, though it answers reads: check the write community\n");
  EXPECT_EQ((run.out + run.err).find("wr0ng-s3cret"), std::string::npos);
}

// The provider's default community, replaced from the environment, reads a
// device given no community; neither a message nor the help shows it, and a
// device that does not answer is said to have been asked with the default.
TEST(CliMessagesTest, TheDefaultCommunityIsUsedAndNeverShown) {
  const std::string secret = "d3fault-s3cret";
  agents::SnmpsimAgent agent(secret, "1.3.6.1.2.1.1.5.0|4|by-default\n");
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  const std::map<std::string, std::string> env = {{"ORVALINK_DEFAULT_COMMUNITY", secret}};
  CliRun run = RunCli(dir, {"read", "--device", agent.address(), "705"}, env);
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_EQ(run.out, "sysName (705)  string  by-default\n");

  agents::SilentUdpPort silentPort;
  ASSERT_NE(silentPort.port(), 0);
  const std::string nowhere = silentPort.address();
  CliRun silent =
      RunCli(dir, {"read", "--device", nowhere, "--timeout", "0.2", "--retries", "0"}, env);
  EXPECT_EQ(silent.exit, 1) << Describe(silent);
  EXPECT_THAT(silent.err, HasSubstr("the provider's default one was used"));
  CliRun help = RunCli(dir, {"read", "--help"}, env);
  EXPECT_THAT(help.out, HasSubstr("`harbor`"));
  EXPECT_THAT(help.out, HasSubstr("$ORVALINK_DEFAULT_COMMUNITY"));
  for (const CliRun* r : {&run, &silent, &help})
    EXPECT_THAT(r->out + r->err, Not(HasSubstr(secret))) << Describe(*r);
}

// An agent that speaks SNMPv1 only drops SNMPv2c requests unanswered: asked
// with --snmp-version 2c, orvalink asks the same over SNMPv1 once and says
// so; without it, the read works.
TEST(CliMessagesTest, AV1OnlyAgentAskedForSnmpV2cSaysSo) {
  agents::SnmpdOptions options;
  options.v1Only = true;
  agents::SnmpdAgent agent(options);
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  const std::vector<std::string> base{"read",        "--device",  agent.address(),
                                      "--community", "harbor",    "--timeout",
                                      "0.3",         "--retries", "0"};
  std::vector<std::string> args = base;
  args.insert(args.end(), {"--snmp-version", "2c"});
  CliRun run = RunCli(dir, args);
  EXPECT_EQ(run.exit, 1) << Describe(run);
  EXPECT_EQ(run.out, "") << "no tree of blanks";
  EXPECT_THAT(run.err, HasSubstr("orvalink: " + agent.address() +
                                 " answers SNMPv1 only: it gave no answer over SNMPv2c"));
  EXPECT_THAT(run.err, HasSubstr("without --snmp-version 2c"));

  run = RunCli(dir, base);
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_THAT(run.out, HasSubstr("sysDescr (701)"));
}

// A device that answers the first requests and then falls silent is given
// up on after 8 exchanges in a row without an answer; what it answered is
// printed, the rest marked as not read, and the read exits 1.
TEST(CliMessagesTest, ADeviceThatFallsSilentPrintsWhatItRead) {
  // The first two requests are the lone hrMemorySize and the system group's
  // scalars together; the hrSystem group and the storage table find the
  // device silent, and that makes eight scalars in a row without an answer.
  constexpr int kAnswered = 2;
  // Runs read against a device that answers its first kAnswered requests
  // (every object reads "answer") and no more.
  auto readFallingSilent = [](const std::vector<std::string>& extra) {
    std::atomic<int> answered{0};
    agents::FaultAgent agent(
        [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
          if (!request.decoded || answered.fetch_add(1) >= kAnswered) return;
          std::vector<snmp_client::Vb> vbs = request.message.pdu.vbs();
          for (snmp_client::Vb& vb : vbs) vb.set_value(snmp_client::OctetStr("answer"));
          reply.Send(agents::FaultAgent::Respond(request, vbs));
        });
    EXPECT_TRUE(agent.running());
    agents::TempDir dir("cli");
    std::vector<std::string> args{"read",      "--device", agent.address(), "--timeout", "0.2",
                                  "--retries", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    CliRun run = RunCli(dir, args);
    EXPECT_THAT(run.err, HasSubstr(agent.address() +
                                   " stopped answering: 8 exchanges in a row got no answer"));
    EXPECT_EQ(run.exit, 1) << Describe(run);
    return run;
  };
  CliRun run = readFallingSilent({});
  EXPECT_THAT(run.out, HasSubstr("    sysDescr (701)     string     answer\n"));
  EXPECT_THAT(run.out, HasSubstr("  hrMemorySize (902)  integer  answer\n"));
  EXPECT_THAT(run.out,
              HasSubstr("    hrSystemUptime (801)                 timeticks    (no answer)\n"));
  EXPECT_THAT(run.out, HasSubstr("  hrStorageTable (900): not read\n"));
  EXPECT_THAT(run.out, HasSubstr("  prtAlertTable (3500): not read\n"));

  run = readFallingSilent({"--json"});
  Json document = ParseOrFail(run.out);
  EXPECT_EQ(document.value("complete", true), false);
  ASSERT_NE(FindElement(document, 701), nullptr);
  EXPECT_EQ(FindElement(document, 701)->at("value"), "answer");
  ASSERT_NE(FindElement(document, 801), nullptr);
  EXPECT_EQ(FindElement(document, 801)->at("state"), "timeout");
  EXPECT_EQ(FindElement(document, 3500)->value("rows", Json()), Json())
      << "a table not read has no rows";
}

// A network that loses one reply in seven: with no retries, many elements
// get no answer, but never eight exchanges in a row; the read prints the
// whole tree, warns of the elements that got none, and exits 0.
TEST(CliMessagesTest, OccasionalLossesKeepTheReadGoing) {
  auto printer = agents::SnmpsimAgent::FromFile("harbor", cli_test::kDemoRecording);
  if (!printer->running()) GTEST_SKIP() << printer->error();
  agents::WireFaults faults;
  faults.dropPercent = 14;
  faults.seed = 7;
  agents::WireProxy proxy(printer->address(), faults);
  ASSERT_TRUE(proxy.running());
  agents::TempDir dir("cli");
  CliRun run = RunCli(dir, {"read", "--device", proxy.address(), "--community", "harbor",
                            "--timeout", "0.2", "--retries", "0"});
  EXPECT_EQ(run.exit, 0) << Describe(run);
  EXPECT_GT(proxy.dropped(), 0);
  EXPECT_THAT(run.out, HasSubstr("printer (1)\n"));
  EXPECT_THAT(run.out, HasSubstr("  prtAlertTable (3500): "));
  EXPECT_THAT(run.out, Not(HasSubstr("(not read)")));
  EXPECT_THAT(run.err,
              cli_test::ContainsStdRegex("warning: [0-9]+ of [0-9]+ elements got no answer from "));
  EXPECT_THAT(run.err, Not(HasSubstr("stopped answering")));
}

// A device that answers every request, but with replies that cannot be
// used, is told from a silent one: the read says how often it answered and
// why nothing was taken, and exits 1. A reply that names other objects
// than those asked (sysContact for sysName) is no answer either: no value
// of it is printed as the element's. Two reads of one scalar each, one
// retry: four requests, four replies.
TEST(CliMessagesTest, ADeviceWhoseRepliesCannotBeUsedIsToldFromASilentOne) {
  for (const agents::JunkReply& junk : agents::JunkReplies()) {
    SCOPED_TRACE(junk.what);
    agents::FaultAgent agent(agents::AnswerWith(junk));
    ASSERT_TRUE(agent.running());
    agents::TempDir dir("cli");
    CliRun run = RunCli(dir, {"read", "--device", agent.address(), "--timeout", "0.1", "--retries",
                              "1", "705", "706"});
    EXPECT_EQ(run.exit, 1) << Describe(run);
    const char* why = junk.dropped == agents::JunkReply::Dropped::kMalformed ? "malformed"
                      : junk.dropped == agents::JunkReply::Dropped::kWrongRequestId
                          ? "wrong request id"
                          : "wrong objects";
    EXPECT_THAT(run.err,
                HasSubstr("the device at " + agent.address() +
                          " answered 4 times, but no reply could be used (4 " + why + ")"));
    EXPECT_THAT(run.err, Not(HasSubstr("cannot be resolved")));
    EXPECT_THAT(run.err, Not(HasSubstr("no answer from")));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr(agents::kJunkValueText)));
    EXPECT_EQ(agent.requests_received(), 4);
  }
}

// True when a UDP socket can be bound to [::1].
bool HasIpv6Loopback() {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  SOCKET s = socket(AF_INET6, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return false;
#else
  int s = socket(AF_INET6, SOCK_DGRAM, 0);
  if (s < 0) return false;
#endif
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
  return bound;
}

TEST(CliMessagesTest, ReadsADeviceOverIpv6) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1) here";
  agents::SnmpdOptions options;
  options.ipv6 = true;
  agents::SnmpdAgent agent(options);
  if (!agent.running()) GTEST_SKIP() << agent.error();
  agents::TempDir dir("cli");
  CliRun run = RunCli(
      dir, {"read", "--device", agent.ipv6_address(), "--community", "harbor", "--json", "701"});
  ASSERT_EQ(run.exit, 0) << Describe(run);
  Json document = ParseOrFail(run.out);
  ASSERT_NE(FindElement(document, 701), nullptr);
  EXPECT_EQ(FindElement(document, 701)->at("state"), "ok");
  EXPECT_THAT(FindElement(document, 701)->at("value").get<std::string>(), Not(testing::IsEmpty()));
}

}  // namespace
