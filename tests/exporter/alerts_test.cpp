// The shipped alerting rules (contrib/prometheus/orvalink-alerts.yml) end to
// end: simulated printers (snmpsimd) read by `orvalink exporter`, a real
// Prometheus scraping them with the README's sharded scrape configuration
// and evaluating the rules, a real Alertmanager, and a webhook receiver of
// the test's own that records what Alertmanager sends. A printer whose
// toner is at 5% and whose door is open raises both alerts, healthy ones
// raise none, and stopping one of two exporters raises its alerts. The
// rules' `for:` durations are cut to 0s in the copy Prometheus reads, so
// that the test waits seconds, not minutes (promtool's rule tests hold the
// durations).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/child_process.h"
#include "agents/free_port.h"
#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"
#include "exporter_fixture.h"

namespace {

using exporter_test::ExporterProcess;
using exporter_test::PrometheusProcess;
using namespace std::chrono_literals;

const std::string kRules =
    std::string(ORVALINK_SOURCE_DIR) + "/contrib/prometheus/orvalink-alerts.yml";

constexpr char kExporterConfig[] =
    "auths:\n"
    "  harbor:\n"
    "    community: harbor\n"
    "    timeout: 0.3\n"
    "    retries: 0\n";

// A printer's recording: one printer device, its status and detected
// errors (hrPrinterDetectedErrorState as hex), one black toner at
// |tonerPercent| and a tray of 500 sheets holding 250.
std::string PrinterRecording(int tonerPercent, const std::string& errorHex) {
  std::ostringstream text;
  text << "1.3.6.1.2.1.1.1.0|4|Test printer\n"
       << "1.3.6.1.2.1.1.5.0|4|test-printer\n"
       << "1.3.6.1.2.1.25.3.2.1.1.1|2|1\n"
       << "1.3.6.1.2.1.25.3.2.1.2.1|6|1.3.6.1.2.1.25.3.1.5\n"
       << "1.3.6.1.2.1.25.3.2.1.3.1|4|Test printer\n"
       << "1.3.6.1.2.1.25.3.2.1.5.1|2|" << (errorHex == "00" ? 2 : 3) << "\n"
       << "1.3.6.1.2.1.25.3.5.1.1.1|2|3\n"
       << "1.3.6.1.2.1.25.3.5.1.2.1|4x|" << errorHex << "\n"
       << "1.3.6.1.2.1.43.8.2.1.2.1.1|2|4\n"
       << "1.3.6.1.2.1.43.8.2.1.8.1.1|2|8\n"
       << "1.3.6.1.2.1.43.8.2.1.9.1.1|2|500\n"
       << "1.3.6.1.2.1.43.8.2.1.10.1.1|2|250\n"
       << "1.3.6.1.2.1.43.8.2.1.12.1.1|4|A4\n"
       << "1.3.6.1.2.1.43.8.2.1.13.1.1|4|Tray 1\n"
       << "1.3.6.1.2.1.43.11.1.1.2.1.1|2|1\n"
       << "1.3.6.1.2.1.43.11.1.1.3.1.1|2|1\n"
       << "1.3.6.1.2.1.43.11.1.1.4.1.1|2|3\n"
       << "1.3.6.1.2.1.43.11.1.1.5.1.1|2|3\n"
       << "1.3.6.1.2.1.43.11.1.1.6.1.1|4|Black Toner\n"
       << "1.3.6.1.2.1.43.11.1.1.7.1.1|2|19\n"
       << "1.3.6.1.2.1.43.11.1.1.8.1.1|2|100\n"
       << "1.3.6.1.2.1.43.11.1.1.9.1.1|2|" << tonerPercent << "\n";
  return text.str();
}

// The shard Prometheus's hashmod relabelling gives |value| for a modulus of
// 2: the low bit of the MD5 digest's last byte (the digest's last 8 bytes
// read big-endian, modulo 2). -1 when md5sum cannot be run.
int ShardOf(const std::string& value) {
  std::string command = "printf '%s' '" + value + "' | md5sum";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char digest[33] = {};
  const bool read = std::fread(digest, 1, 32, pipe) == 32;
  pclose(pipe);
  if (!read) return -1;
  return std::stoi(std::string(digest + 30, 2), nullptr, 16) & 1;
}

// The alerts Alertmanager posts to the test's webhook, as they arrive.
class WebhookReceiver {
 public:
  WebhookReceiver() {
    server_.Post("/hook", [this](const httplib::Request& request, httplib::Response& response) {
      nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!body.is_discarded() && body.contains("alerts")) {
        for (const nlohmann::json& alert : body["alerts"]) alerts_.push_back(alert);
        payloads_.push_back(request.body);
      }
      response.status = 200;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~WebhookReceiver() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  int port() const { return port_; }

  // The first firing alert named |name| whose labels pass |matches|, waiting
  // up to |wait| for it; null when none came.
  nlohmann::json WaitFor(const std::string& name,
                         const std::function<bool(const nlohmann::json&)>& matches,
                         std::chrono::seconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    do {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const nlohmann::json& alert : alerts_) {
          if (alert.value("status", "") == "firing" &&
              alert["labels"].value("alertname", "") == name && matches(alert["labels"]))
            return alert;
        }
      }
      std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
  }

  std::vector<nlohmann::json> alerts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return alerts_;
  }
  std::string FirstPayload() {
    std::lock_guard<std::mutex> lock(mutex_);
    return payloads_.empty() ? "" : payloads_.front();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  std::vector<nlohmann::json> alerts_;
  std::vector<std::string> payloads_;
};

// An Alertmanager for one test, sending every alert to |webhookPort| at
// once (no clustering, a second's grouping).
class AlertmanagerProcess {
 public:
  explicit AlertmanagerProcess(int webhookPort) {
    dir_.WriteFile("alertmanager.yml",
                   "route:\n"
                   "  receiver: hook\n"
                   "  group_by: ['...']\n"
                   "  group_wait: 1s\n"
                   "  group_interval: 1s\n"
                   "  repeat_interval: 1h\n"
                   "receivers:\n"
                   "  - name: hook\n"
                   "    webhook_configs:\n"
                   "      - url: http://127.0.0.1:" +
                       std::to_string(webhookPort) +
                       "/hook\n"
                       "        send_resolved: false\n");
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      port_ = agents::PickFreeTcpPort();
      if (!process_.Start(
              {"prometheus-alertmanager", "--config.file=" + dir_.path() + "/alertmanager.yml",
               "--storage.path=" + dir_.path() + "/data",
               "--web.listen-address=127.0.0.1:" + std::to_string(port_),
               "--cluster.listen-address="},
              {}, dir_.path() + "/alertmanager.log")) {
        return;
      }
      started_ = exporter_test::WaitUntilReady(process_, port_);
      if (!started_) process_.Stop();
    }
  }
  bool started() const { return started_; }
  uint16_t port() const { return port_; }
  std::string log() const { return agents::ReadTextFile(dir_.path() + "/alertmanager.log"); }

 private:
  agents::TempDir dir_{"alertmanager"};
  agents::ChildProcess process_;
  uint16_t port_ = 0;
  bool started_ = false;
};

// The shipped rules with every `for:` cut to 0s.
std::string RulesWithoutWaiting() {
  std::ifstream file(kRules);
  std::stringstream text;
  text << file.rdbuf();
  return std::regex_replace(text.str(), std::regex("for: [0-9]+[smh]"), "for: 0s");
}

// One shard's job as the README's "Scale" section writes it, at a second's
// interval: the targets whose hash falls to |shard|, probed through
// |exporter|, all with job="printers" and the exporter's address as the
// `exporter` label.
std::string ShardJob(int shard, const std::string& exporter, const std::string& targets) {
  const std::string n = std::to_string(shard);
  return "  - job_name: printers_" + n +
         "\n"
         "    metrics_path: /probe\n"
         "    params:\n"
         "      auth: [harbor]\n"
         "    static_configs:\n"
         "      - targets: [" +
         targets +
         "]\n"
         "    relabel_configs:\n"
         "      - source_labels: [__address__]\n"
         "        modulus: 2\n"
         "        target_label: __tmp_shard\n"
         "        action: hashmod\n"
         "      - source_labels: [__tmp_shard]\n"
         "        regex: \"" +
         n +
         "\"\n"
         "        action: keep\n"
         "      - source_labels: [__address__]\n"
         "        target_label: __param_target\n"
         "      - source_labels: [__param_target]\n"
         "        target_label: instance\n"
         "      - target_label: __address__\n"
         "        replacement: " +
         exporter +
         "\n"
         "      - target_label: exporter\n"
         "        replacement: " +
         exporter +
         "\n"
         "      - target_label: job\n"
         "        replacement: printers\n";
}

TEST(AlertsTest, ASickPrinterAndADeadExporterRaiseTheirAlertsAtTheWebhook) {
  for (const auto& [program, package] :
       {std::pair{"prometheus", "prometheus"},
        std::pair{"prometheus-alertmanager", "prometheus-alertmanager"},
        std::pair{"snmpsimd", "snmpsim"}, std::pair{"md5sum", "coreutils"}}) {
    if (std::string why = agents::WhyAgentCannotRun(program, package); !why.empty())
      GTEST_SKIP() << why;
  }
  // The sick printer: toner at 5%, door open (bit 4: 0x08). Healthy ones
  // are added until each of the two shards has a printer.
  std::vector<std::unique_ptr<agents::SnmpsimAgent>> printers;
  printers.push_back(std::make_unique<agents::SnmpsimAgent>("harbor", PrinterRecording(5, "08")));
  ASSERT_TRUE(printers.back()->running()) << printers.back()->error();
  const std::string sick = printers.back()->address();
  std::set<int> shards = {ShardOf(sick)};
  ASSERT_NE(*shards.begin(), -1) << "md5sum did not answer";
  while (printers.size() < 2 || (shards.size() < 2 && printers.size() < 12)) {
    printers.push_back(
        std::make_unique<agents::SnmpsimAgent>("harbor", PrinterRecording(80, "00")));
    ASSERT_TRUE(printers.back()->running()) << printers.back()->error();
    shards.insert(ShardOf(printers.back()->address()));
  }
  ASSERT_EQ(shards.size(), 2u) << "no printer address hashed to one of the shards";

  ExporterProcess exporter0(kExporterConfig);
  ExporterProcess exporter1(kExporterConfig);
  ASSERT_TRUE(exporter0.running()) << agents::ReadTextFile(exporter0.log());
  ASSERT_TRUE(exporter1.running()) << agents::ReadTextFile(exporter1.log());
  const std::string exporters[] = {exporter0.address(), exporter1.address()};

  WebhookReceiver webhook;
  ASSERT_GT(webhook.port(), 0);
  AlertmanagerProcess alertmanager(webhook.port());
  ASSERT_TRUE(alertmanager.started()) << alertmanager.log();

  std::string targets;
  for (const auto& printer : printers) {
    targets += (targets.empty() ? "'" : ", '") + printer->address() + "'";
  }
  std::string config =
      "global:\n"
      "  scrape_interval: 1s\n"
      "  scrape_timeout: 1s\n"
      "  evaluation_interval: 1s\n"
      "rule_files: [rules.yml]\n"
      "alerting:\n"
      "  alertmanagers:\n"
      "    - static_configs:\n"
      "        - targets: ['127.0.0.1:" +
      std::to_string(alertmanager.port()) +
      "']\n"
      "scrape_configs:\n";
  config += ShardJob(0, exporters[0], targets) + ShardJob(1, exporters[1], targets);
  config +=
      "  - job_name: orvalink_exporter\n"
      "    static_configs:\n"
      "      - targets: ['" +
      exporters[0] + "', '" + exporters[1] +
      "']\n"
      "    relabel_configs:\n"
      "      - source_labels: [__address__]\n"
      "        target_label: exporter\n";
  PrometheusProcess prometheus(config, {{"rules.yml", RulesWithoutWaiting()}});
  ASSERT_TRUE(prometheus.started()) << prometheus.log();

  auto ofInstance = [](const std::string& instance) {
    return [instance](const nlohmann::json& labels) {
      return labels.value("instance", "") == instance;
    };
  };
  nlohmann::json low = webhook.WaitFor("PrinterSupplyLow", ofInstance(sick), 60s);
  ASSERT_FALSE(low.is_null()) << prometheus.log() << alertmanager.log();
  EXPECT_EQ(low["labels"].value("description", ""), "Black Toner");
  EXPECT_EQ(low["labels"].value("job", ""), "printers");
  nlohmann::json door = webhook.WaitFor(
      "PrinterNeedsAttention",
      [&](const nlohmann::json& labels) {
        return labels.value("instance", "") == sick && labels.value("error", "") == "doorOpen";
      },
      30s);
  EXPECT_FALSE(door.is_null()) << "the open door raised no alert";
  std::printf("a webhook payload: %s\n", webhook.FirstPayload().c_str());

  // A few more evaluations, then nothing but the sick printer's alerts.
  std::this_thread::sleep_for(3s);
  for (const nlohmann::json& alert : webhook.alerts()) {
    EXPECT_EQ(alert["labels"].value("instance", ""), sick) << alert.dump();
  }

  // One exporter stops: its own scrape and every probe of its shard fail.
  const int stopped = ShardOf(sick) == 0 ? 1 : 0;  // the shard of healthy printers only
  (stopped == 0 ? exporter0 : exporter1).process().Stop();
  auto ofExporter = [&](const nlohmann::json& labels) {
    return labels.value("exporter", "") == exporters[stopped];
  };
  EXPECT_FALSE(webhook.WaitFor("OrvalinkExporterDown", ofExporter, 60s).is_null())
      << "no alert for the stopped exporter";
  EXPECT_FALSE(webhook.WaitFor("OrvalinkShardNotScraped", ofExporter, 30s).is_null())
      << "no alert for the shard it served";
  EXPECT_TRUE(webhook
                  .WaitFor(
                      "OrvalinkExporterDown",
                      [&](const nlohmann::json& labels) {
                        return labels.value("exporter", "") == exporters[1 - stopped];
                      },
                      0s)
                  .is_null())
      << "the running exporter was called down";
}

}  // namespace
