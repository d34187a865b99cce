// The programs the exporter's tests run, each in a folder of its own and
// stopped with the object: `orvalink exporter` on a free port of 127.0.0.1,
// and a Prometheus server; and promtool's check of an exposition text.
// Linux only, as the exporter is.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "agents/child_process.h"
#include "agents/free_port.h"
#include "agents/temp_dir.h"

namespace exporter_test {

using namespace std::chrono_literals;

inline const std::string kBin = std::string(ORVALINK_BINARY_DIR) + "/bin";

// The exporter as a program on a free port of 127.0.0.1, with its
// configuration in a folder of its own.
class ExporterProcess {
 public:
  explicit ExporterProcess(const std::string& config, std::vector<std::string> extra = {}) {
    dir_.WriteFile("exporter.yml", config);
    std::vector<std::string> argv = {kBin + "/orvalink", "exporter",
                                     "--listen",         "127.0.0.1:0",
                                     "--config",         dir_.path() + "/exporter.yml",
                                     "--module",         kBin + "/orvalink_provider.so"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!process_.Start(argv, {}, log())) return;
    // The port is the one it says it listens on.
    std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
    for (int i = 0; i < 1000 && process_.Running(); ++i) {
      std::smatch match;
      std::string text = agents::ReadTextFile(log());
      if (std::regex_search(text, match, listening)) {
        port_ = static_cast<uint16_t>(std::stoi(match[1]));
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  bool running() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string log() const { return dir_.path() + "/exporter.log"; }
  agents::ChildProcess& process() { return process_; }

  // GET path; a failed request gives status -1.
  struct Reply {
    int status = -1;
    std::string body;
  };
  Reply Get(const std::string& path, const std::string& scrapeTimeout = "",
            std::chrono::seconds wait = 20s) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(wait);
    httplib::Headers headers;
    if (!scrapeTimeout.empty())
      headers.emplace("X-Prometheus-Scrape-Timeout-Seconds", scrapeTimeout);
    httplib::Result result = client.Get(path.c_str(), headers);
    if (!result) return {};
    return {result->status, result->body};
  }

  // The process's resident memory in kB and its thread count, from /proc.
  long Status(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
  }

 private:
  agents::TempDir dir_{"exporter"};
  agents::ChildProcess process_;
  uint16_t port_ = 0;
};

// The value of the series whose line starts with prefix; NaN when absent.
inline double Series(const std::string& text, const std::string& prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(line.rfind(' ') + 1));
  }
  return std::nan("");
}

// promtool's faults in a text in the exposition format; "" when it passes.
inline std::string PromtoolFaults(const std::string& text) {
  agents::TempDir dir("promtool");
  dir.WriteFile("metrics.txt", text);
  std::string command =
      "promtool check metrics < " + dir.path() + "/metrics.txt > " + dir.path() + "/out.txt 2>&1";
  return std::system(command.c_str()) == 0 ? "" : agents::ReadTextFile(dir.path() + "/out.txt");
}

// Whether the server of |process| on 127.0.0.1:|port| (Prometheus,
// Alertmanager) answers its readiness check /-/ready within 30 s; false as
// soon as it has ended (its port was taken, say).
inline bool WaitUntilReady(agents::ChildProcess& process, uint16_t port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1s);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline && process.Running()) {
    httplib::Result ready = client.Get("/-/ready");
    if (ready && ready->status == 200) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// A Prometheus server for one test: its configuration and storage in a
// folder of its own, its web port free.
class PrometheusProcess {
 public:
  // |files| (name, text) are written beside the configuration, where its
  // rule_files find them.
  explicit PrometheusProcess(const std::string& config,
                             const std::vector<std::pair<std::string, std::string>>& files = {}) {
    dir_.WriteFile("prometheus.yml", config);
    for (const auto& [name, text] : files) dir_.WriteFile(name, text);
    // The port was free when picked; another program may bind it before
    // Prometheus does, which then ends at once: pick another and start again.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      port_ = agents::PickFreeTcpPort();
      if (!process_.Start({"prometheus", "--config.file=" + dir_.path() + "/prometheus.yml",
                           "--storage.tsdb.path=" + dir_.path() + "/data",
                           "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
                          {}, dir_.path() + "/prometheus.log")) {
        return;
      }
      started_ = WaitUntilReady(process_, port_);
      if (!started_) process_.Stop();
    }
  }
  bool started() const { return started_; }
  std::string log() const { return agents::ReadTextFile(dir_.path() + "/prometheus.log"); }

  // The result of an instant query, or null when it cannot be had.
  nlohmann::json Query(const std::string& query) const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(5s);
    httplib::Result result =
        client.Get("/api/v1/query", httplib::Params{{"query", query}}, httplib::Headers{});
    if (!result || result->status != 200) return nullptr;
    nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (answer.is_discarded() || answer.value("status", "") != "success") return nullptr;
    return answer["data"]["result"];
  }

 private:
  agents::TempDir dir_{"prometheus"};
  agents::ChildProcess process_;
  uint16_t port_ = 0;
  bool started_ = false;
};

}  // namespace exporter_test
