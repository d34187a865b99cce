// Vendor values through the exporter: map files written by `orvalink maps
// from-mib` from the MIB modules (never kept in the project) beside a copy
// of the provider module, a configuration whose modules name their
// elements, probes with module= of a label printer's and a laser printer's
// recordings served by snmpsimd, each answer checked against the recording
// and by promtool, and a real Prometheus scraping both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/child_process.h"
#include "agents/recordings.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "exporter_fixture.h"

namespace {

using exporter_test::ExporterProcess;
using exporter_test::kBin;
using exporter_test::PrometheusProcess;
using exporter_test::PromtoolFaults;
using exporter_test::Series;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The environment variable wins only when it is set and not empty; otherwise the path is joined at
// compile time from the source directory macro and the literal after it.
std::string MibFolder() {
  if (const char* folder = std::getenv("ORVALINK_MIBS"); folder != nullptr && *folder != '\0')
    return folder;
  return ORVALINK_SOURCE_DIR "/../shared/mibs";
}

// Takes two hex digits per byte, so "00074D" gives the three bytes 00, 07 and 4D. The bound i + 1
// < size leaves out an odd last digit, and an empty string gives no bytes. std::stoi throws if a
// pair does not start with a hex digit.
std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A recorded text as a label holds it: control characters made blanks,
// blanks at either end dropped.
std::string LabelOf(const agents::Recorded& recorded) {
  // Tag 4x marks a value recorded as hex digits. It has to be decoded before the cleaning below,
  // which works on the real bytes.
  std::string text = recorded.tag == "4x" ? Unhex(recorded.value) : recorded.value;
  for (char& c : text) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
    // hence below 0x20, and blank out every non-ASCII character.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  size_t first = text.find_first_not_of(' ');
  // A text of nothing but blanks has no first character to keep and becomes empty. Otherwise inner
  // blanks stay: a tab, "Ready" and a carriage return become " Ready ", where first is 1 and last
  // is 5, so the length is 5.
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// promtool's faults but its lint of camelCase names: a module's series
// carry the MIB's object names as they are, as snmp_exporter's do.
std::string FormatFaults(const std::string& text) {
  std::istringstream lines(PromtoolFaults(text));
  std::string faults;
  for (std::string line; std::getline(lines, line);) {
    // Faults are filtered line by line, so any other complaint about the same metric is still
    // returned. An empty result means nothing but naming lint was reported.
    if (line.find("should be written in 'snake_case' not 'camelCase'") == std::string::npos)
      faults += line + "\n";
  }
  return faults;
}

// The probes pass no auth, so default_auth has to name the entry whose community matches the one
// Start gives both agents. Elements may be scalars, columns or a whole table; each lookup adds a
// label whose text comes from another column of the same row.
constexpr char kConfig[] =
    "auths:\n"
    "  harbor:\n"
    "    community: harbor\n"
    "    timeout: 0.5\n"
    "    retries: 1\n"
    "default_auth: harbor\n"
    "modules:\n"
    "  zebra:\n"
    "    elements: [genHWAddress, genSerialNumber, genCableType, genNumProtocols,\n"
    "               genProtocolTable]\n"
    "    lookups:\n"
    "      - table: genProtocolTable\n"
    "        column: genProtocolDescr\n"
    "        label: protocol\n"
    "  jetdirect:\n"
    "    elements: [gdStatusId, prtMarkerSuppliesLevel]\n"
    "    lookups:\n"
    "      - {table: prtMarkerSuppliesTable, column: prtMarkerSuppliesDescription,\n"
    "         label: description}\n";

// SetUp only prepares files, while Start launches the processes, so a test can still skip itself
// before anything runs. A skip or a fatal failure in SetUp keeps the test body from running.
class ExporterModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = agents::WhyAgentCannotRun("snmpsimd", "snmpsim"); !why.empty())
      GTEST_SKIP() << why;
    if (!std::filesystem::exists(MibFolder() + "/vendor/ESI-MIB"))
      GTEST_SKIP() << "no MIB modules at " << MibFolder() << " (set ORVALINK_MIBS)";
    zebra_ = agents::RecordingFolder() + "/librenms-zebra.snmprec";
    jetdirect_ = agents::RecordingFolder() + "/librenms-jetdirect_m880.snmprec";
    if (!std::filesystem::exists(zebra_) || !std::filesystem::exists(jetdirect_))
      GTEST_SKIP() << "no recordings at " << agents::RecordingFolder()
                   << " (set ORVALINK_RECORDINGS)";
    // The module and the default maps, and vendor maps written now.
    for (const auto& entry : std::filesystem::directory_iterator(kBin)) {
      std::string name = entry.path().filename().string();
      // The size check comes first because size() - 4 would wrap around on a shorter name and make
      // substr throw.
      bool maps = name.size() > 4 && name.substr(name.size() - 4) == ".txt";
      if (maps || name == "orvalink_provider.so")
        std::filesystem::copy_file(entry.path(), std::filesystem::path(dir_.path()) / name);
    }
    const std::string mibs = MibFolder();
    // The two runs write into one folder, so each gets its own id range, 5000-5999 here and
    // 6000-6999 below, and its own file names.
    Generate("--mib-path " + mibs + " --mib-path " + mibs +
             "/vendor --ids 5000-5999 --out VessMap.txt --labels VessLabels.txt ESI-MIB "
             "ZEBRA-QL-MIB");
    Generate("--mib-path " + mibs + " --mib-path " + mibs +
             "/field/hp --ids 6000-6999 --root generalDeviceStatus --out VessJMap.txt --labels "
             "VessJLabels.txt HP-LASERJET-COMMON-MIB");
  }

  // The shell changes into the temporary folder first, so "--maps-dir ." and the output names in
  // args resolve there. Each call overwrites the log, which is read at the moment of failure and
  // therefore belongs to the failing command.
  void Generate(const std::string& args) {
    std::string command = "cd " + dir_.path() + " && " + kBin + "/orvalink maps from-mib --quiet " +
                          "--maps-dir . " + args + " > from-mib.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << agents::ReadTextFile(dir_.path() + "/from-mib.log");
  }

  // Both printers and an exporter of the module copy with the vendor maps.
  void Start() {
    zebraAgent_ = agents::SnmpsimAgent::FromFile("harbor", zebra_);
    jetAgent_ = agents::SnmpsimAgent::FromFile("harbor", jetdirect_);
    ASSERT_TRUE(zebraAgent_->running()) << zebraAgent_->error();
    ASSERT_TRUE(jetAgent_->running()) << jetAgent_->error();
    // The exporter is pointed at the module copied into the temporary folder, where the generated
    // vendor maps lie beside it.
    exporter_ = std::make_unique<ExporterProcess>(
        kConfig, std::vector<std::string>{"--module", dir_.path() + "/orvalink_provider.so"});
    ASSERT_TRUE(exporter_->running()) << agents::ReadTextFile(exporter_->log());
  }

  // Declared first so that it is destroyed last: members go in reverse order, which ends the
  // exporter and the agents before the folder holding the module and maps.
  agents::TempDir dir_{"exporter-modules"};
  std::string zebra_, jetdirect_;
  std::unique_ptr<agents::SnmpsimAgent> zebraAgent_, jetAgent_;
  std::unique_ptr<ExporterProcess> exporter_;
};

TEST_F(ExporterModulesTest, ModulesPublishVendorValuesAsRecorded) {
  // An ASSERT inside Start returns from Start alone. This wrapper stops the test as well, before
  // it dereferences pointers that may still be null.
  ASSERT_NO_FATAL_FAILURE(Start());
  auto& zebra = zebraAgent_;
  auto& jet = jetAgent_;
  ExporterProcess& exporter = *exporter_;
  // A missing promtool drops only the format checks; the values are compared all the same.
  bool promtool = agents::WhyAgentCannotRun("promtool", "prometheus").empty();

  // The label printer: an octet string's hex, a text, an enumeration's
  // name, a number, and a table's rows with a lookup.
  auto z = exporter.Get("/probe?target=" + zebra->address() + "&module=zebra");
  ASSERT_EQ(z.status, 200) << z.body;
  auto recorded = agents::ReadRecording(zebra_);
  EXPECT_EQ(Series(z.body, "orvalink_up "), 1) << z.body;
  // Text cannot be a sample value, so it travels in the value label of an _info series whose
  // sample is 1.
  EXPECT_EQ(Series(z.body, "orvalink_genHWAddress_info{value=\"00 07 4D 6B C2 A8\"} "), 1)
      << z.body;
  EXPECT_EQ(Series(z.body, "orvalink_genSerialNumber_info{value=\"" +
                               LabelOf(recorded.at("1.3.6.1.4.1.683.1.5.0")) + "\"} "),
            1);
  // An enumeration keeps its number as the sample, here 2, and carries the name in a label.
  EXPECT_EQ(Series(z.body, "orvalink_genCableType{label=\"tenbaseT\"} "), 2);
  EXPECT_EQ(Series(z.body, "orvalink_genNumProtocols "), 1);
  EXPECT_EQ(
      Series(z.body, "orvalink_genProtocolID{index=\"1\",protocol=\"TCP/IP\",label=\"tcp-ip\"} "),
      1)
      << z.body;
  // Naming a module replaces the built-in one, whose supply series must not show up here.
  EXPECT_THAT(z.body, ::testing::Not(HasSubstr("orvalink_supply_level")));
  if (promtool) {
    EXPECT_EQ(FormatFaults(z.body), "");
  }

  // The laser printer: its vendor text, and a standard column with the
  // supply's description from the same row.
  auto j = exporter.Get("/probe?target=" + jet->address() + "&module=jetdirect");
  ASSERT_EQ(j.status, 200) << j.body;
  recorded = agents::ReadRecording(jetdirect_);
  EXPECT_EQ(Series(j.body, "orvalink_gdStatusId_info{value=\"" +
                               LabelOf(recorded.at("1.3.6.1.4.1.11.2.3.9.1.1.7.0")) + "\"} "),
            1)
      << j.body;
  // The closing dot keeps the prefix from matching a column such as 90. What follows it is the
  // row's instance: an OID ending in 9.1.3 gives "1.3", and the description is then looked up
  // under column 6 with the same instance.
  const std::string level = "1.3.6.1.2.1.43.11.1.1.9.";
  size_t supplies = 0;
  for (const auto& [oid, value] : recorded) {
    if (oid.rfind(level, 0) != 0) continue;
    std::string instance = oid.substr(level.size());
    std::string description = LabelOf(recorded.at("1.3.6.1.2.1.43.11.1.1.6." + instance));
    EXPECT_EQ(Series(j.body, "orvalink_prtMarkerSuppliesLevel{index=\"" + instance +
                                 "\",description=\"" + description + "\"} "),
              std::stod(value.value))
        << instance << "\n"
        << j.body;
    ++supplies;
  }
  // Guards against a loop that matched no rows and so compared nothing; at least four supplies are
  // needed.
  EXPECT_GT(supplies, 3u);
  if (promtool) {
    EXPECT_EQ(FormatFaults(j.body), "");
  }

  // The built-in module is the default; a module that is not configured,
  // or names what the map files lack, is refused.
  auto printer = exporter.Get("/probe?target=" + jet->address() + "&module=printer");
  EXPECT_THAT(printer.body, HasSubstr("orvalink_supply_level{"));
  auto unknown = exporter.Get("/probe?target=" + jet->address() + "&module=nope");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_THAT(unknown.body, HasSubstr("no module of that name"));
}

TEST_F(ExporterModulesTest, APrometheusScrapesVendorModules) {
  // Checked before Start, so a machine without Prometheus skips without launching agents or an
  // exporter.
  if (std::string why = agents::WhyAgentCannotRun("prometheus", "prometheus"); !why.empty())
    GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(Start());
  auto& zebra = zebraAgent_;
  auto& jet = jetAgent_;
  ExporterProcess& exporter = *exporter_;
  // The relabel steps depend on their order. The printer's address is copied to the target
  // parameter, then to the instance label, and only then is __address__ overwritten with the
  // exporter's. Prometheus thus connects to the exporter while the series stay labelled by
  // printer.
  auto job = [&](const std::string& module, const std::string& target) {
    return "  - job_name: " + module +
           "\n"
           "    scrape_interval: 1s\n"
           "    scrape_timeout: 1s\n"
           "    metrics_path: /probe\n"
           "    params: {module: [" +
           module +
           "]}\n"
           "    static_configs: [{targets: ['" +
           target +
           "']}]\n"
           "    relabel_configs:\n"
           "      - {source_labels: [__address__], target_label: __param_target}\n"
           "      - {source_labels: [__param_target], target_label: instance}\n"
           "      - {target_label: __address__, replacement: '" +
           exporter.address() + "'}\n";
  };
  PrometheusProcess prometheus("global: {evaluation_interval: 1s}\nscrape_configs:\n" +
                               job("zebra", zebra->address()) + job("jetdirect", jet->address()));
  ASSERT_TRUE(prometheus.started()) << prometheus.log();
  nlohmann::json protocols, supplies;
  // Polls until both jobs have delivered series, for about 30 seconds of sleeping at most (300
  // times 100 ms). Running out is not a failure here; the assertions below judge the last answers.
  for (int i = 0; i < 300; ++i) {
    protocols = prometheus.Query("orvalink_genProtocolID{job=\"zebra\"}");
    supplies = prometheus.Query("orvalink_prtMarkerSuppliesLevel{job=\"jetdirect\"}");
    if (protocols.is_array() && !protocols.empty() && supplies.is_array() && !supplies.empty())
      break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(protocols.is_array() && protocols.size() == 1)
      << protocols.dump() << prometheus.log();
  EXPECT_EQ(protocols[0]["metric"]["protocol"], "TCP/IP");
  EXPECT_EQ(protocols[0]["metric"]["label"], "tcp-ip");
  // The query API returns a sample as a pair of timestamp and value, with the value as a string,
  // hence "1" in quotes.
  EXPECT_EQ(protocols[0]["value"][1], "1");
  ASSERT_TRUE(supplies.is_array());
  EXPECT_GT(supplies.size(), 3u) << supplies.dump();
  for (const auto& series : supplies)
    EXPECT_FALSE(series["metric"]["description"].get<std::string>().empty());
  // Prometheus writes up itself for each target, with 1 for a scrape that succeeded, so this
  // covers the whole exchange and not just the two metrics queried above.
  nlohmann::json up = prometheus.Query("up{job=~\"zebra|jetdirect\"}");
  ASSERT_TRUE(up.is_array());
  for (const auto& series : up) EXPECT_EQ(series["value"][1], "1") << series.dump();
}

}  // namespace
