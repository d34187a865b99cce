/*
 * Runs snmpsimd as a child process over recordings written into a private directory. The
 * constructor lays out the data and cache folders once and opens them to the agent's user;
 * StartOnce then makes up to three attempts, with a port reserved anew for each. An attempt
 * succeeds when the agent answers a probe for the first recording's community. When it does not
 * answer, the end of its log goes into error_, with the SNMPv3 keys from the arguments blanked
 * first.
 */
#include "agents/snmpsim_agent.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "agents/free_port.h"
#include "agents/probe.h"

namespace agents {

namespace fs = std::filesystem;

SnmpsimAgent::SnmpsimAgent(const std::string& community, const std::string& recording)
    : SnmpsimAgent(std::vector<std::pair<std::string, std::string>>{{community, recording}}) {}

// The first recording's community is the one StartOnce probes with, so that recording must hold
// something a get-next for 1.3.6 can return.
SnmpsimAgent::SnmpsimAgent(const std::vector<std::pair<std::string, std::string>>& recordings,
                           std::vector<std::string> arguments)
    : community_(recordings.empty() ? std::string() : recordings.front().first),
      arguments_(std::move(arguments)) {
  error_ = WhyAgentCannotRun("snmpsimd", "snmpsim");
  if (!error_.empty()) return;
  if (dir_.path().empty()) {
    error_ = "cannot create a temporary directory for snmpsimd";
    return;
  }
  std::error_code ignored;
  fs::create_directories(dir_.path() + "/data", ignored);
  fs::create_directories(dir_.path() + "/cache", ignored);
  for (const auto& [community, recording] : recordings) {
    // The stream is a temporary, closed at the end of this statement, so the text has left its
    // buffer before snmpsimd starts. Two recordings under one community would share a file, and
    // the later would replace the earlier.
    std::ofstream(dir_.path() + "/data/" + community + ".snmprec", std::ios::binary) << recording;
  }
  // Run as root, snmpsimd drops to nobody, which must read the data and
  // write the cache.
  for (const char* folder : {"", "/data", "/cache"}) OpenToAgents(dir_.path() + folder);
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) running_ = StartOnce();
}

std::unique_ptr<SnmpsimAgent> SnmpsimAgent::FromFile(const std::string& community,
                                                     const std::string& path) {
  return std::make_unique<SnmpsimAgent>(community, ReadTextFile(path));
}

// The process ends before dir_ removes the data and cache it works in.
SnmpsimAgent::~SnmpsimAgent() { process_.Stop(); }

std::string SnmpsimAgent::address() const { return "127.0.0.1:" + std::to_string(port_); }
std::string SnmpsimAgent::log_path() const { return dir_.path() + "/snmpsimd.log"; }

bool SnmpsimAgent::StartOnce() {
  // Held until the agent answers (or gives up); see UdpPortReservation.
  UdpPortReservation reservation;
  port_ = reservation.port();
  if (port_ == 0) {
    error_ = "no free UDP port";
    return false;
  }
  std::vector<std::string> argv = {"snmpsimd", "--data-dir=" + AgentPath(dir_.path() + "/data"),
                                   "--cache-dir=" + AgentPath(dir_.path() + "/cache"),
                                   "--agent-udpv4-endpoint=127.0.0.1:" + std::to_string(port_),
                                   "--logging-method=stdout"};
  if (AgentsRunAsRoot()) {
    argv.push_back("--process-user=nobody");
    argv.push_back("--process-group=nogroup");
  }
  // The caller's arguments go last and unchanged, in their order, which matters where an option
  // refers to the --v3-user before it.
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  if (!process_.Start(argv, {}, AgentPath(log_path()))) {
    error_ = process_.error();
    return false;
  }
  if (WaitUntilAnswering(port_, community_, process_, std::chrono::seconds(30))) return true;
  process_.Stop();
  error_ = "snmpsimd on port " + std::to_string(port_) + " did not answer; its log:\n" +
           LogTail(log_path());
  // snmpsimd logs the SNMPv3 keys it was given: never shown.
  std::vector<std::string> keys;
  for (const std::string& argument : arguments_) {
    for (const char* option : {"--v3-auth-key=", "--v3-priv-key="}) {
      // "--v3-auth-key=secret12" yields "secret12". An empty key is left out, since searching for
      // an empty string matches at every position.
      if (argument.rfind(option, 0) == 0 && argument.size() > std::strlen(option)) {
        keys.push_back(argument.substr(std::strlen(option)));
      }
    }
  }
  // The longest first, so that no key is left half shown by a shorter one.
  std::sort(keys.begin(), keys.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // With the keys "abcdef" and "abc", taking "abc" first would leave "(key)def" in the message.
  for (const std::string& key : keys) {
    for (size_t at = error_.find(key); at != std::string::npos; at = error_.find(key, at)) {
      error_.replace(at, key.size(), "(key)");
    }
  }
  return false;
}

}  // namespace agents
