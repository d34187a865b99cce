// `orvalink exporter` run as a program, the way Prometheus meets it: probes
// of simulated printers (snmpsimd serving the demo and real recordings)
// whose supply ratios must equal the recordings', every answer checked by
// promtool, a real Prometheus scraping three printers and a dead address,
// bad input of every kind, a thousand probes at once, and SIGTERM.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/child_process.h"
#include "agents/fault_agent.h"
#include "agents/fault_mib.h"
#include "agents/free_port.h"
#include "agents/recordings.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "agents/v3_agents.h"
#include "agents/wire_proxy.h"
#include "exporter_fixture.h"
#include "run_cli.h"

namespace {

using exporter_test::ExporterProcess;
using exporter_test::kBin;
using exporter_test::PrometheusProcess;
using exporter_test::PromtoolFaults;
using exporter_test::Series;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// AddressSanitizer holds freed memory back for a while: resident memory
// says nothing of leaks there (its leak check does).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryHeldBack = true;
#else
// When this is false, the thousand-probes test holds the exporter's resident memory after its
// second round to that of the first plus 8 MB. When it is true, the figures are printed but not
// compared.
constexpr bool kMemoryHeldBack = false;
#endif

const std::string kDemo = std::string(ORVALINK_SOURCE_DIR) + "/tests/data/demo/harbor.snmprec";

// The `wrong` auth's community is a distinctive text, so that tests can search answers and logs
// for it and find a leak. The SNMPv3 test appends further entries straight to this string, so it
// has to end inside the `auths` map, at the same indentation.
constexpr char kConfig[] =
    "auths:\n"
    "  harbor:\n"
    "    community: harbor\n"
    "    timeout: 0.5\n"
    "    retries: 1\n"
    "  wrong:\n"
    "    community: not-the-community\n"
    "    timeout: 0.2\n"
    "    retries: 0\n";

// The supply ratios a recording holds, by instance (hrDeviceIndex and
// prtMarkerSuppliesIndex, "1.4"): level over capacity where both are known.
std::map<std::string, double> RecordedRatios(const std::string& path) {
  // Levels and capacities are two columns of one table, joined here by instance. What follows the
  // level column's prefix is the instance, and the same instance is looked up under the capacity
  // column: an OID ending in 9.1.4 with value 64 and one ending in 8.1.4 with value 100 give the
  // entry "1.4" = 0.64.
  std::map<std::string, agents::Recorded> values = agents::ReadRecording(path);
  // The closing dot belongs to the prefix: it keeps a column whose number merely begins with 9
  // from matching, and leaves the instance without a leading dot.
  const std::string level = "1.3.6.1.2.1.43.11.1.1.9.";
  const std::string capacity = "1.3.6.1.2.1.43.11.1.1.8.";
  std::map<std::string, double> ratios;
  for (const auto& [oid, value] : values) {
    if (oid.rfind(level, 0) != 0) continue;
    std::string instance = oid.substr(level.size());
    auto capacityValue = values.find(capacity + instance);
    if (capacityValue == values.end()) continue;
    double l = std::stod(value.value);
    double c = std::stod(capacityValue->second.value);
    // The Printer MIB uses negative numbers for a level or capacity that is not a plain count (-2
    // is unknown, -3 is some left). Such supplies have no ratio to expect and are left out, and c
    // > 0 also keeps the division from a zero capacity.
    if (l >= 0 && c > 0) ratios[instance] = l / c;
  }
  return ratios;
}

// The series prefix of a supply's instance ("1.4").
std::string SupplyLabels(const std::string& instance) {
  // The text is made for Series(), which compares the start of a line, so these two labels must
  // come first in the series and in this order. "1.4" gives hr_device_index="1",supply="4"; the
  // closing quote keeps supply 1 from matching supply 10.
  size_t dot = instance.find('.');
  return "hr_device_index=\"" + instance.substr(0, dot) + "\",supply=\"" +
         instance.substr(dot + 1) + "\"";
}

// The printers the tests probe: the demo and two real recordings.
std::vector<std::string> PrinterRecordings() {
  std::vector<std::string> paths = {kDemo};
  for (const char* name : {"librenms-jetdirect_m252dw.snmprec", "librenms-konica.snmprec"}) {
    std::string path = agents::RecordingFolder() + "/" + name;
    // The real recordings are optional: one that is not on this machine is left out, and the demo
    // alone may remain. A test that needs all three checks the size of the result itself.
    if (std::filesystem::exists(path)) paths.push_back(path);
  }
  return paths;
}

// The fixture of the tests that need simulated printers. A skip in SetUp keeps GoogleTest from
// running the test's body, so the bodies can start snmpsimd without asking again whether it is
// installed.
class ExporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = agents::WhyAgentCannotRun("snmpsimd", "snmpsim"); !why.empty())
      GTEST_SKIP() << why;
  }
};

// Probes one printer after another through a single exporter and compares its answers with ratios
// worked out from the recording files themselves, not with figures written down here. A new
// recording therefore needs no new expected values.
TEST_F(ExporterTest, ProbesGiveEachPrinterTheSupplyRatiosOfItsRecording) {
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  // promtool is optional here. Its absence is remembered and reported by the skip at the very end,
  // after the ratios and labels have been checked; skipping at this point would lose those checks.
  bool promtool = agents::WhyAgentCannotRun("promtool", "prometheus").empty();
  for (const std::string& path : PrinterRecordings()) {
    SCOPED_TRACE(path);
    std::unique_ptr<agents::SnmpsimAgent> printer = agents::SnmpsimAgent::FromFile("harbor", path);
    ASSERT_TRUE(printer->running()) << printer->error();
    ExporterProcess::Reply reply =
        exporter.Get("/probe?target=" + printer->address() + "&auth=harbor", "10");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The newlines on both sides make this a match of one whole line, so neither a longer metric
    // name nor a value such as 10 can satisfy it.
    EXPECT_THAT(reply.body, HasSubstr("\norvalink_up 1\n"));
    if (promtool) {
      EXPECT_EQ(PromtoolFaults(reply.body), "") << reply.body;
    }
    std::map<std::string, double> ratios = RecordedRatios(path);
    // Without this, a recording that yields no ratios would pass the loop below with nothing
    // compared.
    EXPECT_FALSE(ratios.empty());
    for (const auto& [instance, ratio] : ratios) {
      // Series() gives NaN for a series that is absent, and EXPECT_NEAR fails on NaN, so a supply
      // missing from the answer fails here just as a wrong ratio does.
      EXPECT_NEAR(Series(reply.body, "orvalink_supply_level_ratio{" + SupplyLabels(instance)),
                  ratio, 1e-9)
          << "supply " << instance << "\n"
          << reply.body;
    }
    // The word searched for is the community itself, which works as long as no recording holds it
    // in a description or name that the probe reports.
    EXPECT_THAT(reply.body, Not(HasSubstr("harbor"))) << "no community in an answer";
  }
  // The demo's labels: colorant, type and unit by name, the trays by name.
  std::unique_ptr<agents::SnmpsimAgent> demo = agents::SnmpsimAgent::FromFile("harbor", kDemo);
  // No scrape timeout is passed, so Get() leaves the header out: this also covers a probe by a
  // client that is not Prometheus.
  std::string body = exporter.Get("/probe?target=" + demo->address() + "&auth=harbor").body;
  EXPECT_THAT(body, HasSubstr("orvalink_supply_level{hr_device_index=\"1\",supply=\"1\","
                              "description=\"Cyan Toner Cartridge CT-4200C\","
                              "colorant=\"cyan\",type=\"tonerCartridge\",unit=\"percent\"} 64\n"));
  EXPECT_THAT(body, HasSubstr("orvalink_tray_max_capacity{hr_device_index=\"1\",tray=\"2\",name="
                              "\"Tray 2\",media=\"Plain\"} 550\n"));
  EXPECT_THAT(body,
              HasSubstr("orvalink_printer_error{hr_device_index=\"1\",error=\"lowToner\"} 1\n"));
  // The skip is only a note for the reader of the results. A failure recorded earlier in the test
  // still makes it a failed one.
  if (!promtool)
    GTEST_SKIP() << "promtool (Debian prometheus) is not installed: answers not checked by it";
}

// Runs a table of requests against one exporter and then compares its probe counters with the
// table's rows. The counters add up over the whole test, so another probe sent anywhere before
// /metrics is read changes the expected counts.
TEST_F(ExporterTest, BadInputIsRefusedAndADeadPrinterIsDownWithinTheScrapeTimeout) {
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  std::unique_ptr<agents::SnmpsimAgent> printer = agents::SnmpsimAgent::FromFile("harbor", kDemo);
  ASSERT_TRUE(printer->running()) << printer->error();
  // An agent whose script sends no reply. It still counts what it receives, which later tells a
  // printer that was asked in vain from one that was not asked at all.
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ASSERT_TRUE(silent.running());

  struct Case {
    std::string path;
    int status;
    const char* says;  // in the body
  } cases[] = {
      {"/probe?target=" + printer->address() + "&auth=nobody", 400, "no auth of that name"},
      {"/probe?target=" + printer->address(), 400, "no auth given"},
      {"/probe?auth=harbor", 400, "no target given"},
      {"/probe?target=127.0.0.1:99999&auth=harbor", 400, "port"},
      {"/probe?target=printer/161&auth=harbor", 400, "not a host name"},
      {"/probe?target=public%40127.0.0.1&auth=harbor", 400, "not a host name"},
      {"/probe?target=%5B%3A%3A1&auth=harbor", 400, "closing"},
      {"/nothing", 404, ""},
      // The device answers nothing for a wrong community: down, not an error.
      {"/probe?target=" + printer->address() + "&auth=wrong", 200, "\norvalink_up 0\n"},
      // Never answers: down within the scrape timeout, not a hung scrape.
      {"/probe?target=" + silent.address() + "&auth=harbor", 200, "\norvalink_up 0\n"},
      {"/", 200, "<form action=\"/probe\""},
  };
  for (const Case& c : cases) {
    // The client gives up one second after Prometheus would.
    ExporterProcess::Reply reply = exporter.Get(c.path, "2", 3s);
    EXPECT_EQ(reply.status, c.status) << c.path << "\n" << reply.body;
    EXPECT_THAT(reply.body, HasSubstr(c.says)) << c.path;
    EXPECT_THAT(reply.body, Not(HasSubstr("not-the-community"))) << c.path;
  }
  EXPECT_GE(silent.requests_received(), 1) << "the silent printer was asked";
  std::string metrics = exporter.Get("/metrics").body;
  // Seven is the number of rows above that expect 400. The 404 for /nothing is not among them, as
  // it is no probe. The two counted as down below are the wrong community and the silent printer.
  // A row added to the table has to be added to these numbers too.
  EXPECT_EQ(Series(metrics, "orvalink_exporter_probes_total{result=\"bad_request\"}"), 7)
      << metrics;
  EXPECT_EQ(Series(metrics, "orvalink_exporter_probes_total{result=\"down\"}"), 2) << metrics;
  if (agents::WhyAgentCannotRun("promtool", "prometheus").empty()) {
    EXPECT_EQ(PromtoolFaults(metrics), "") << metrics;
  }
  EXPECT_THAT(agents::ReadTextFile(exporter.log()), Not(HasSubstr("not-the-community")));
}

// What is wrong with the command line is said in one line that never
// repeats a value given, and the exporter ends with exit status 2 before it
// listens.
TEST(ExporterCommandLineTest, UsageErrorsSayWhatIsWrong) {
  // Each row runs the program once with the arguments after `exporter`. s3cret stands where a user
  // might have typed something confidential, as an option's value or as a stray argument, and must
  // not come back in the message.
  agents::TempDir dir("exporter");
  // Two rows leave --listen without a value, once at the end of the line and once before another
  // option: --config must not be taken as the address. The --bogus row expects the option's name
  // up to the equals sign, without what follows it.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "--listen ADDR:PORT is required"},
      {{"--listen", ":0"}, "--config FILE is required"},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "--config", "x"}, "--listen needs a value"},
      {{"--listen", ":0", "--config", "x", "--bogus=s3cret"}, "unknown option --bogus"},
      {{"--listen", ":0", "--config", "x", "s3cret"}, "unexpected argument"},
      {{"--listen", ":0", "--config", "x", "--pool", "0"}, "--pool takes a number from 1 to 256"},
      {{"--listen", ":0", "--config", "x", "--queue=s3cret"},
       "--queue takes a number from 0 to 4096"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"exporter"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    cli_test::CliRun run = cli_test::RunCli(dir, args);
    EXPECT_EQ(run.exit, 2) << cli_test::Describe(run);
    // The newline after the expected text is part of the check: the message must end there, so a
    // value added after "unexpected argument" fails the row.
    EXPECT_THAT(run.err, HasSubstr("orvalink: " + std::string(c.says) + "\n"))
        << cli_test::Describe(run);
    EXPECT_THAT(run.err, Not(HasSubstr("s3cret")));
  }
  cli_test::CliRun help = cli_test::RunCli(dir, {"exporter", "--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* option :
       {"--listen ADDR:PORT", "--config FILE", "--pool N", "--queue N", "--module PATH",
        "probes read at once (default 64)", "(default 64);", "\nExit status:\n"})
    EXPECT_THAT(help.out, HasSubstr(option));
}

// An auth of version 3 reads its printer over SNMPv3 as version 2 reads it;
// one whose passphrase the printer refuses gives orvalink_up 0, and the
// exporter's own metrics count the refusal by its reason. No answer, metric
// or log line shows a passphrase.
TEST_F(ExporterTest, AnSnmpV3AuthReadsAndARefusalHasItsReason) {
  // The two SNMPv3 entries go under the `auths` map that kConfig leaves open. They name the same
  // user, and `refused` has another passphrase, so that the printer knows the user but rejects the
  // authentication.
  ExporterProcess exporter(
      std::string(kConfig) +
      "  secure:\n    version: 3\n    username: sha256aes\n    security_level: authPriv\n"
      "    auth_protocol: SHA256\n    password: sha256-auth-phrase\n"
      "    priv_protocol: AES\n    priv_password: aes128-priv-phrase\n    context_name: harbor\n"
      "  refused:\n    version: 3\n    username: sha256aes\n    auth_protocol: SHA256\n"
      "    password: not-the-right-phrase\n    context_name: harbor\n    timeout: 0.5\n"
      "    retries: 0\n");
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  // One agent serves the demo both to the community harbor and to the SNMPv3 context harbor, so
  // the two probes below read the same data and can be compared value by value.
  agents::SnmpsimAgent printer(
      std::vector<std::pair<std::string, std::string>>{{"harbor", agents::ReadTextFile(kDemo)}},
      agents::SnmpsimV3Arguments());
  ASSERT_TRUE(printer.running()) << printer.error();
  const std::string probe = "/probe?target=" + printer.address() + "&auth=";
  ExporterProcess::Reply v2 = exporter.Get(probe + "harbor", "10");
  ExporterProcess::Reply v3 = exporter.Get(probe + "secure", "10");
  ASSERT_EQ(v3.status, 200) << v3.body;
  EXPECT_THAT(v3.body, HasSubstr("\norvalink_up 1\n"));
  for (const auto& [instance, ratio] : RecordedRatios(kDemo)) {
    const std::string series = "orvalink_supply_level_ratio{" + SupplyLabels(instance);
    // Both values come from the same recorded integers, so exact equality can be asked for. NaN is
    // not equal to NaN: a series missing from both answers fails too instead of passing as a
    // match.
    EXPECT_EQ(Series(v3.body, series), Series(v2.body, series)) << instance;
  }
  ExporterProcess::Reply refused = exporter.Get(probe + "refused", "5");
  EXPECT_THAT(refused.body, HasSubstr("\norvalink_up 0\n"));
  const std::string metrics = exporter.Get("/metrics").body;
  // Exactly one, as a single probe used the refused auth and the successful ones before it must
  // not count here.
  EXPECT_EQ(
      Series(metrics, "orvalink_exporter_probe_refusals_total{reason=\"authentication_failed\"}"),
      1)
      << metrics;
  for (const std::string& text :
       {v3.body, refused.body, metrics, agents::ReadTextFile(exporter.log())}) {
    for (const char* secret :
         {"sha256-auth-phrase", "aes128-priv-phrase", "not-the-right-phrase"}) {
      EXPECT_THAT(text, Not(HasSubstr(secret)));
    }
  }
}

// ExporterProcess's constructor stops waiting for the listening line once the program has ended,
// so it returns early here with port 0. The test then reads the exit status and the log of a
// process that did not get as far as listening.
TEST_F(ExporterTest, AConfigurationWithAnErrorStopsTheExporterAtStart) {
  // In the first row the version stands on the fourth line of the text, hence exporter.yml:4 in
  // the message. Both entries with a community carry hidden-value, which an error about a
  // neighbouring line or a misspelt key must not repeat.
  struct Case {
    const char* config;
    const char* says;
  } cases[] = {
      {"auths:\n  harbor:\n    community: hidden-value\n    version: 5\n",
       "exporter.yml:4: auths.harbor.version"},
      {"auths:\n  harbor:\n    comunity: hidden-value\n",
       "auths.harbor.comunity: is not a setting"},
      {"auths: [\n", "not valid YAML"},
  };
  for (const Case& c : cases) {
    ExporterProcess exporter(c.config);
    int status = -1;
    ASSERT_TRUE(exporter.process().WaitForExit(10s, &status)) << c.config;
    EXPECT_EQ(status, 2) << c.config;
    std::string log = agents::ReadTextFile(exporter.log());
    EXPECT_THAT(log, HasSubstr(c.says));
    EXPECT_THAT(log, Not(HasSubstr("hidden-value")));
    EXPECT_FALSE(exporter.running());
  }
}

// Sends a GET on each of count connections at once and reads every answer's
// status line. -1 for a connection that got none.
std::vector<int> ConcurrentGets(uint16_t port, const std::string& request, size_t count) {
  // Works in two phases: first the connections are opened and their requests sent one by one,
  // without reading, so that they stand open together; then a poll loop collects the answers. An
  // answer ends when the server closes its connection, so the request has to ask for that with
  // Connection: close.
  std::vector<int> sockets;
  for (size_t i = 0; i < count; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::string text = request;
      // MSG_NOSIGNAL makes a connection closed by the server an error result here; the SIGPIPE
      // sent otherwise would end the whole test program.
      if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
        close(fd);
        fd = -1;
      }
    } else if (fd >= 0) {
      close(fd);
      fd = -1;
    }
    // A failed connection is stored as -1 and not dropped, so that index i means the same
    // connection in sockets, answers and statuses.
    sockets.push_back(fd);
  }
  std::vector<int> statuses(count, -1);
  std::vector<std::string> answers(count);
  auto deadline = std::chrono::steady_clock::now() + 60s;
  size_t open = std::count_if(sockets.begin(), sockets.end(), [](int fd) { return fd >= 0; });
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    // The list is built anew in each turn from the sockets still open, so a position in it is not
    // a connection's index; `which` leads back from one to the other.
    std::vector<pollfd> polls;
    std::vector<size_t> which;
    for (size_t i = 0; i < count; ++i) {
      if (sockets[i] >= 0) {
        polls.push_back({sockets[i], POLLIN, 0});
        which.push_back(i);
      }
    }
    // The one-second limit brings the loop back to its deadline even when nothing arrives. A
    // timeout and an interrupted poll are treated alike: try again.
    if (poll(polls.data(), polls.size(), 1000) <= 0) continue;
    for (size_t p = 0; p < polls.size(); ++p) {
      if (polls[p].revents == 0) continue;
      size_t i = which[p];
      char buffer[4096];
      ssize_t got = recv(sockets[i], buffer, sizeof buffer, 0);
      if (got > 0) {
        answers[i].append(buffer, static_cast<size_t>(got));
        continue;
      }
      // Reached when the server has closed or the connection failed. What has been collected by
      // then is judged: "HTTP/1.1 " is 9 characters long, so the three from position 9 are the
      // status, 503 in "HTTP/1.1 503 ...". An answer with another start leaves -1.
      close(sockets[i]);
      sockets[i] = -1;
      --open;
      if (answers[i].rfind("HTTP/1.1 ", 0) == 0) statuses[i] = std::stoi(answers[i].substr(9, 3));
    }
  }
  // Connections still open at the deadline are closed here. Their status stays -1, even if part of
  // an answer has come.
  for (int fd : sockets) {
    if (fd >= 0) close(fd);
  }
  return statuses;
}

// A connection to 127.0.0.1:port; -1 when none could be made.
int ConnectTo(uint16_t port) {
  // The caller owns the descriptor returned and has to close it. A failed connect closes it here,
  // so -1 leaves nothing to release.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// Sends |request| as it is and reads the whole answer until the server
// closes (at most 10 s); "" when nothing came.
std::string RawExchange(uint16_t port, const std::string& request) {
  int fd = ConnectTo(port);
  if (fd < 0) return "";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    // Waiting in steps of 200 ms before each recv keeps a server that holds the connection open
    // from blocking past the deadline; what has been read by then is returned.
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 200) <= 0) continue;
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return answer;
}

// What HTTP clients may send that the exporter must refuse plainly: other
// methods, parameters given twice, heads too long or broken.
TEST_F(ExporterTest, HttpAbusesGetTheirStatusAndTheExporterKeepsAnswering) {
  // The requests go out as raw text because an HTTP client library would not send most of these
  // forms. No printer is needed: the rows that name a target are refused for their method or their
  // repeated parameter before a probe would start.
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  const std::string probe = "/probe?target=127.0.0.1:1&auth=harbor";
  struct Case {
    std::string request;
    const char* status;  // the status line's start
    const char* says;    // in the answer
  } cases[] = {
      {"POST " + probe + " HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", "HTTP/1.1 405",
       "Allow: GET, HEAD"},
      {"PUT /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405", "Allow: GET, HEAD"},
      {"DELETE / HTTP/1.1\r\n\r\n", "HTTP/1.1 405", "Allow: GET, HEAD"},
      {"OPTIONS * HTTP/1.1\r\n\r\n", "HTTP/1.1 405", "Allow: GET, HEAD"},
      {"PATCH /probe HTTP/1.1\r\n\r\n", "HTTP/1.1 405", "Allow: GET, HEAD"},
      {"HEAD /metrics HTTP/1.1\r\n\r\n", "HTTP/1.1 200", ""},
      {"GET " + probe + "&target=127.0.0.1:2 HTTP/1.1\r\n\r\n", "HTTP/1.1 400",
       "the parameter target is given more than once"},
      {"GET " + probe + "&auth=harbor HTTP/1.1\r\n\r\n", "HTTP/1.1 400",
       "the parameter auth is given more than once"},
      {"GET /" + std::string(10000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 4", ""},  // too long
      {"GET / HTTP/1.1\r\nX-Big: " + std::string(9000, 'b') + "\r\n\r\n", "HTTP/1.1 4", ""},
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400", ""},
      // Never ends its head: answered once its time is up.
      {"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n", "HTTP/1.1 408", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    std::string answer = RawExchange(exporter.port(), c.request);
    // Passes only if the answer begins with the expected status line; an empty answer gives npos
    // and fails. A row with "HTTP/1.1 4" accepts whichever 4xx status the server chooses.
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << answer.substr(0, 200);
    EXPECT_THAT(answer, HasSubstr(c.says));
  }
  std::string metrics = exporter.Get("/metrics").body;
  // The two probes with a repeated parameter. The POST to /probe is refused for its method and
  // must not be counted as a bad probe.
  EXPECT_EQ(Series(metrics, "orvalink_exporter_probes_total{result=\"bad_request\"}"), 2);

  // A second exporter on the port taken by the first one is refused.
  agents::TempDir dir("exporter");
  dir.WriteFile("exporter.yml", kConfig);
  // Started by hand, not as an ExporterProcess, because that class passes its own --listen with
  // port 0 and would get a free port instead of the taken one.
  agents::ChildProcess second;
  ASSERT_TRUE(
      second.Start({kBin + "/orvalink", "exporter", "--listen", exporter.address(), "--config",
                    dir.path() + "/exporter.yml", "--module", kBin + "/orvalink_provider.so"},
                   {}, dir.path() + "/second.log"));
  int status = -1;
  ASSERT_TRUE(second.WaitForExit(10s, &status)) << "two exporters listen on one port";
  // 1 is the status of a failure while starting to serve; wrong arguments and a wrong
  // configuration give 2 in the tests above.
  EXPECT_EQ(status, 1);
  EXPECT_THAT(agents::ReadTextFile(dir.path() + "/second.log"),
              HasSubstr("cannot listen on " + exporter.address() + ": address in use"));
}

// Clients that send their request a byte a second, more of them than the
// exporter has threads, and sent again as soon as one is closed: every
// probe of a live printer meanwhile is answered, up.
TEST_F(ExporterTest, SlowClientsDoNotStarveTheProbes) {
  std::unique_ptr<agents::SnmpsimAgent> printer = agents::SnmpsimAgent::FromFile("harbor", kDemo);
  ASSERT_TRUE(printer->running()) << printer->error();
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  constexpr size_t kSlowClients = 200;
  const auto kFor = 15s;  // the clients' whole time
  const std::string slowRequest = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

  std::atomic<bool> done{false};
  std::atomic<int> closedByServer{0};
  // One thread writes this and the main thread reads it after the join, so the separate read and
  // write in the update below cannot lose a value.
  std::atomic<long> longestHeldMs{0};
  std::thread slow([&] {
    struct Slow {
      int fd;
      size_t sent;
      std::chrono::steady_clock::time_point opened;
    };
    std::vector<Slow> clients;
    // A connection that could not be made is kept with descriptor -1 and tried again in the next
    // turn. It does not count as closed by the server.
    auto open = [&] {
      return Slow{ConnectTo(exporter.port()), 0, std::chrono::steady_clock::now()};
    };
    for (size_t i = 0; i < kSlowClients; ++i) clients.push_back(open());
    const auto end = std::chrono::steady_clock::now() + kFor;
    while (std::chrono::steady_clock::now() < end) {
      for (Slow& client : clients) {
        // The request is 42 characters long and its last four are the blank line. The index
        // therefore runs from 0 to 37 and starts over, so the head stays unfinished however long a
        // connection lives.
        char byte = slowRequest[client.sent % (slowRequest.size() - 4)];  // never the blank line
        // The server's closing shows up as a failed send. TCP may still accept the first byte sent
        // after it, so it can be noticed a turn late, and the time held that is measured here may
        // be over a second more than the server allowed.
        if (client.fd < 0 || send(client.fd, &byte, 1, MSG_NOSIGNAL) != 1) {
          if (client.fd >= 0) {
            ++closedByServer;
            long held = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - client.opened)
                            .count();
            longestHeldMs = std::max<long>(longestHeldMs, held);
            close(client.fd);
          }
          client = open();
          continue;
        }
        ++client.sent;
      }
      std::this_thread::sleep_for(1s);
    }
    for (Slow& client : clients) {
      if (client.fd >= 0) close(client.fd);
    }
    // Set last, after the connections are closed: the main thread keeps probing until it sees
    // this, so its probes cover the slow clients' whole time.
    done = true;
  });

  int probes = 0, up = 0;
  std::this_thread::sleep_for(2s);  // the slow clients hold their connections
  while (!done) {
    ExporterProcess::Reply reply =
        exporter.Get("/probe?target=" + printer->address() + "&auth=harbor", "5", 10s);
    ++probes;
    if (reply.status == 200 && reply.body.find("\norvalink_up 1\n") != std::string::npos) ++up;
    std::this_thread::sleep_for(500ms);
  }
  slow.join();
  std::printf(
      "slow clients: %zu at a byte a second for %lld s; %d probes, %d up; %d slow "
      "connections closed by the exporter, held %ld ms at the longest\n",
      kSlowClients, static_cast<long long>(kFor.count()), probes, up, closedByServer.load(),
      longestHeldMs.load());
  // Keeps the next check from being empty: with no probes at all, up would equal probes as 0
  // equals 0.
  EXPECT_GE(probes, 5);
  EXPECT_EQ(up, probes) << "every probe of the live printer was answered up";
  // A total over all connections, reopened ones included: on average each of the 200 places was
  // closed at least once.
  EXPECT_GE(closedByServer.load(), static_cast<int>(kSlowClients))
      << "the exporter closed the slow connections";
}

// Sends a thousand probes of a silent printer twice to an exporter with a small pool and queue.
// Each must be answered or refused, the thread count must stay within a fixed bound, and the
// second round must not add to the memory the first one needed.
TEST_F(ExporterTest, AThousandProbesAtOnceAreBoundedAndMemoryStaysFlat) {
  // Each connection holds a descriptor here and one in the exporter.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2500) {
    // The soft limit may be raised up to the hard one without privileges. This has to come before
    // the exporter is started, as a child process inherits the limits its parent has at that
    // moment.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < 2500) GTEST_SKIP() << "too few file descriptors for a thousand connections";
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  // Four workers and eight waiting places take 12 probes at a time. A thousand arriving together
  // go far past that, which is what brings out the 503 answers.
  ExporterProcess exporter(kConfig, {"--pool", "4", "--queue", "8"});
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  // Connection: close is needed because ConcurrentGets takes the server's closing as the end of an
  // answer. The one-second scrape timeout keeps the probes of the silent printer short, so the
  // pool can take further ones within the round.
  const std::string request = "GET /probe?target=" + silent.address() +
                              "&auth=harbor HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "X-Prometheus-Scrape-Timeout-Seconds: 1\r\nConnection: close\r\n\r\n";
  long rss = 0;
  for (int round = 0; round < 2; ++round) {
    std::vector<int> statuses = ConcurrentGets(exporter.port(), request, 1000);
    size_t ok = std::count(statuses.begin(), statuses.end(), 200);
    size_t busy = std::count(statuses.begin(), statuses.end(), 503);
    // A connection that got no answer has status -1 and is in neither count, so a single lost one
    // fails this.
    EXPECT_EQ(ok + busy, statuses.size())
        << "every probe answered 200 or 503 (round " << round << ")";
    EXPECT_GE(ok, 4u) << "the pool ran probes\n" << exporter.Get("/metrics").body;
    EXPECT_GE(busy, 1u) << "past the pool and the queue, probes are refused";
    ASSERT_TRUE(exporter.process().Running()) << agents::ReadTextFile(exporter.log());
    // The exporter's threads are its HTTP threads, its workers and the
    // module's: no thread per connection.
    EXPECT_LE(exporter.Status("Threads"), 4 + 8 + 8 + 4 + 8);
    // Probes whose answers went out late may still hold their workers.
    for (int i = 0; i < 500 && Series(exporter.Get("/metrics").body,
                                      "orvalink_exporter_probes{state=\"running\"}") > 0;
         ++i) {
      // Waits at least 10 ms a turn, for up to 500 turns, so that the memory is measured and the
      // next round begins with idle workers.
      std::this_thread::sleep_for(10ms);
    }
    // The figures, for the log: resident memory is measured, not asserted
    // beyond staying flat.
    std::printf(
        "a thousand probes at once, round %d: %zu answered, %zu refused with 503; "
        "exporter resident memory %ld kB, %ld threads\n",
        round + 1, ok, busy, exporter.Status("VmRSS"), exporter.Status("Threads"));
    // The first round's figure is the baseline, because a process grows under its first load
    // without leaking. The second may exceed it by 8 * 1024 kB; memory lost per connection would
    // add up over a thousand of them.
    if (round == 0) {
      rss = exporter.Status("VmRSS");
    } else if (!kMemoryHeldBack) {
      EXPECT_LE(exporter.Status("VmRSS"), rss + 8 * 1024) << "kB after a second thousand";
    }
  }
  EXPECT_EQ(exporter.Get("/metrics").status, 200);
}

// A probe reads each table it reports whole, as `orvalink read` of the
// same elements does: the system group, hrDeviceTable, hrPrinterTable and
// the input, supplies, colorant and alert tables, in the same requests,
// with SNMPv1 (lockstep GetNext) and SNMPv2c (GetBulk), counted on the
// wire; the probe's own count says the same.
TEST_F(ExporterTest, AProbeSendsTheRequestsOfAReadOfItsTables) {
  // The two auths differ in their version alone, so a difference in the number of requests comes
  // from the protocol and not from timeouts or retries.
  ExporterProcess exporter(
      "auths:\n"
      "  v1: {community: harbor, version: 1, timeout: 1, retries: 1}\n"
      "  v2: {community: harbor, version: 2, timeout: 1, retries: 1}\n");
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  for (const std::string& path : PrinterRecordings()) {
    SCOPED_TRACE(path);
    std::unique_ptr<agents::SnmpsimAgent> printer = agents::SnmpsimAgent::FromFile("harbor", path);
    ASSERT_TRUE(printer->running()) << printer->error();
    // The proxy stands between the programs and the printer and counts the requests passing
    // through. Its count runs on, so each figure below is a difference from a value taken just
    // before. Probe and read must run one after the other, or their requests would mix.
    agents::WireProxy proxy(printer->address(), {});
    ASSERT_TRUE(proxy.running());
    for (const char* version : {"1", "2"}) {
      SCOPED_TRACE(version);
      int before = proxy.requests();
      ExporterProcess::Reply reply =
          exporter.Get("/probe?target=" + proxy.address() + "&auth=v" + version, "10");
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_THAT(reply.body, HasSubstr("\norvalink_up 1\n"));
      const int probe = proxy.requests() - before;
      EXPECT_EQ(Series(reply.body, "orvalink_probe_requests"), probe) << reply.body;

      before = proxy.requests();
      agents::TempDir dir("probe-read");
      agents::ChildProcess read;
      int status = -1;
      // The read gets the same address, community, timeout, retries and SNMP version as the auth
      // used for the probe. If one of them changes in the configuration above, it has to change
      // here too, or the two counts are no longer comparable.
      ASSERT_TRUE(read.Start({kBin + "/orvalink",
                              "read",
                              "--json",
                              "--module",
                              kBin + "/orvalink_provider.so",
                              "--device",
                              proxy.address(),
                              "--community",
                              "harbor",
                              "--timeout",
                              "1",
                              "--retries",
                              "1",
                              "--snmp-version",
                              std::string(version) == "1" ? "1" : "2c",
                              "700",
                              "1000",
                              "1300",
                              "2500",
                              "2800",
                              "2900",
                              "3500"},
                             {}, dir.path() + "/read.txt"));
      ASSERT_TRUE(read.WaitForExit(60s, &status));
      EXPECT_EQ(status, 0) << agents::ReadTextFile(dir.path() + "/read.txt");
      EXPECT_EQ(probe, proxy.requests() - before);
    }
  }
}

// An auth's version is the one its probes speak: a printer that answers
// SNMPv2c only is up through an auth of version 2 and down through one of 1.
TEST_F(ExporterTest, AnAuthsSnmpVersionIsTheVersionItsProbesSpeak) {
  agents::FaultMib mib;
  mib.Add("1.3.6.1.2.1.1.5.0", "v2c-printer");
  mib.Add("1.3.6.1.2.1.25.3.5.1.1.1", 3);  // hrPrinterStatus: idle
  // The agent's script below captures this by reference, so it must be declared before the agent
  // and outlive it.
  agents::FaultAgent::Script answer = mib.Script();
  agents::FaultAgent printer(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        // On the wire SNMP numbers its versions from 0: SNMPv1 is 0 and SNMPv2c is 1. Other
        // requests get no reply, so the auth of version 1 runs into its timeout and the printer
        // counts as down.
        if (request.decoded && request.message.version == 1) answer(request, reply);
      });
  ASSERT_TRUE(printer.running());
  ExporterProcess exporter(
      "auths:\n"
      "  two: {community: c, version: 2}\n"
      "  one: {community: c, version: 1, timeout: 0.2, retries: 0}\n");
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  for (auto [auth, up] : {std::pair{"two", 1}, std::pair{"one", 0}}) {
    ExporterProcess::Reply reply =
        exporter.Get("/probe?target=" + printer.address() + "&auth=" + auth, "5");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(Series(reply.body, "orvalink_up"), up) << auth << "\n" << reply.body;
  }
}

// Stops the exporter while seven probes are running, one of a silent printer and six of a slow
// live one. It must answer all of them before it ends, and end with status 0.
TEST_F(ExporterTest, SigtermStopsTheExporterOnceItsProbesEnd) {
  agents::FaultAgent silent(
      [](const agents::FaultAgent::Request&, agents::FaultAgent::Replier&) {});
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());
  // A silent printer's probe and live ones, all in progress at the signal;
  // the live printer answers slowly enough (40 ms a reply) to still be
  // read then.
  std::unique_ptr<agents::SnmpsimAgent> printer = agents::SnmpsimAgent::FromFile("harbor", kDemo);
  ASSERT_TRUE(printer->running()) << printer->error();
  agents::WireFaults slow;
  slow.delay = 20ms;
  agents::WireProxy slowPrinter(printer->address(), slow);
  // std::launch::async makes the request start at once. Without it the library may put it off
  // until get(), which comes after the signal, and no probe would be in progress then.
  auto probe = std::async(std::launch::async, [&] {
    return exporter.Get("/probe?target=" + silent.address() + "&auth=harbor", "3", 10s);
  });
  std::vector<std::future<ExporterProcess::Reply>> live;
  for (int i = 0; i < 6; ++i) {
    live.push_back(std::async(std::launch::async, [&] {
      return exporter.Get("/probe?target=" + slowPrinter.address() + "&auth=harbor", "10", 20s);
    }));
  }
  // The signal must not come before the probes have reached the printers. The six requests are
  // counted over all live probes together, not for each one.
  while (silent.requests_received() == 0 || slowPrinter.requests() < 6)
    std::this_thread::sleep_for(5ms);
  // An exporter already gone has no pid (-1): kill(-1) would signal every
  // process the test may signal, the test runner's included.
  const auto pid = static_cast<pid_t>(exporter.process().pid());
  ASSERT_GT(pid, 0) << "the exporter ended before the signal: "
                    << agents::ReadTextFile(exporter.log());
  kill(pid, SIGTERM);
  int status = -1;
  // Within one probe's deadline, with room for a loaded machine.
  EXPECT_TRUE(exporter.process().WaitForExit(10s, &status)) << agents::ReadTextFile(exporter.log());
  EXPECT_EQ(status, 0);
  ExporterProcess::Reply reply = probe.get();
  EXPECT_EQ(reply.status, 200) << "the probe in progress was answered";
  EXPECT_THAT(reply.body, HasSubstr("\norvalink_up 0\n"));
  for (auto& answer : live) {
    // The answers are collected after the exporter has ended, so a complete one shows that it was
    // sent before the exit.
    ExporterProcess::Reply liveReply = answer.get();
    EXPECT_EQ(liveReply.status, 200);
    EXPECT_THAT(liveReply.body, HasSubstr("\norvalink_up 1\n")) << "a live printer's probe in "
                                                                   "progress was read whole";
  }
  EXPECT_THAT(agents::ReadTextFile(exporter.log()), HasSubstr("stopped"));
}

// Checks the whole path from a recording through the exporter and Prometheus's relabelling to its
// query API. The instance label, which carries the printer's address, ties each series back to its
// recording.
TEST_F(ExporterTest, APrometheusScrapesThreePrintersAndADeadAddress) {
  if (!agents::WhyAgentCannotRun("prometheus", "prometheus").empty())
    GTEST_SKIP() << "prometheus (Debian prometheus) is not installed";
  std::vector<std::string> recordings = PrinterRecordings();
  if (recordings.size() < 3) GTEST_SKIP() << "no recordings at " << agents::RecordingFolder();
  std::vector<std::unique_ptr<agents::SnmpsimAgent>> printers;
  for (const std::string& path : recordings) {
    printers.push_back(agents::SnmpsimAgent::FromFile("harbor", path));
    ASSERT_TRUE(printers.back()->running()) << printers.back()->error();
  }
  // A silent address on 127.0.0.1: held for the test, nothing answers there.
  agents::SilentUdpPort silent;
  ASSERT_NE(silent.port(), 0);
  std::string dead = silent.address();
  ExporterProcess exporter(kConfig);
  ASSERT_TRUE(exporter.running()) << agents::ReadTextFile(exporter.log());

  std::string targets;
  for (const auto& printer : printers) targets += "'" + printer->address() + "', ";
  targets += "'" + dead + "'";
  // The relabelling steps depend on their order: the printer's address is first copied to the
  // target parameter and from there to instance, and only then is __address__ replaced by the
  // exporter's. Replaced earlier, the printer's address would be lost.
  PrometheusProcess prometheus(
      "global:\n"
      "  scrape_interval: 2s\n"
      "  scrape_timeout: 2s\n"
      "scrape_configs:\n"
      "  - job_name: printers\n"
      "    metrics_path: /probe\n"
      "    params:\n"
      "      auth: [harbor]\n"
      "    static_configs:\n"
      "      - targets: [" +
      targets +
      "]\n"
      "    relabel_configs:\n"
      "      - source_labels: [__address__]\n"
      "        target_label: __param_target\n"
      "      - source_labels: [__param_target]\n"
      "        target_label: instance\n"
      "      - target_label: __address__\n"
      "        replacement: " +
      exporter.address() + "\n");
  ASSERT_TRUE(prometheus.started());

  // Every printer's ratios and the dead one's orvalink_up, once each target
  // has been scraped.
  nlohmann::json ratios;
  nlohmann::json up;
  for (int i = 0; i < 600; ++i) {
    up = prometheus.Query("orvalink_up");
    ratios = prometheus.Query("orvalink_supply_level_ratio");
    // orvalink_up has one series per target, the dead one included: 4 for three printers. A
    // printer has a ratio series for each supply, so there the distinct instances are counted
    // instead. The loop ends when both are complete, or after 600 turns, and the checks below then
    // report what is missing.
    if (up.is_array() && up.size() == printers.size() + 1 && ratios.is_array()) {
      std::set<std::string> instances;
      for (const auto& series : ratios) instances.insert(series["metric"].value("instance", ""));
      if (instances.size() == printers.size()) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(up.is_array()) << prometheus.log();
  ASSERT_EQ(up.size(), printers.size() + 1) << up.dump() << "\n" << prometheus.log();
  for (const auto& series : up) {
    std::string instance = series["metric"].value("instance", "");
    // Prometheus gives a sample as a pair of a timestamp and the value as text, hence index 1 and
    // the comparison with "0" and "1".
    EXPECT_EQ(series["value"][1].get<std::string>(), instance == dead ? "0" : "1") << instance;
  }
  for (size_t p = 0; p < printers.size(); ++p) {
    SCOPED_TRACE(recordings[p]);
    std::map<std::string, double> found;
    for (const auto& series : ratios) {
      if (series["metric"].value("instance", "") != printers[p]->address()) continue;
      // Puts the two labels together to the key RecordedRatios uses: device 1 and supply 4 give
      // "1.4".
      std::string instance = series["metric"].value("hr_device_index", "") + "." +
                             series["metric"].value("supply", "");
      found[instance] = std::stod(series["value"][1].get<std::string>());
    }
    std::map<std::string, double> expected = RecordedRatios(recordings[p]);
    // Equal sizes together with the loop below, which finds each expected supply, mean that the
    // two sets are the same: a series for a supply without a known ratio fails here.
    EXPECT_EQ(found.size(), expected.size());
    for (const auto& [instance, ratio] : expected) {
      // Has to stop the test before the next line, where operator[] would add a missing supply
      // with the value 0 and hide that it was absent.
      ASSERT_TRUE(found.count(instance)) << "supply " << instance;
      EXPECT_NEAR(found[instance], ratio, 1e-9) << "supply " << instance;
    }
  }
}

}  // namespace
