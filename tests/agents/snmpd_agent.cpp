/*
 * Writes a configuration for snmpd, starts it as a child process and waits until it answers. The
 * constructor checks that snmpd can run and that the private directory exists, then makes up to
 * three attempts through StartOnce. An attempt picks a port, rewrites the configuration for it and
 * probes the new process. The configuration, the log and the persistent state share the one
 * directory, which has to outlive the process.
 */
#include "agents/snmpd_agent.h"

#include <filesystem>

#include "agents/free_port.h"
#include "agents/probe.h"

namespace agents {

SnmpdAgent::SnmpdAgent(SnmpdOptions options) : options_(std::move(options)) {
  error_ = WhyAgentCannotRun("snmpd", "snmpd");
  if (!error_.empty()) return;
  if (dir_.path().empty()) {
    error_ = "cannot create a temporary directory for snmpd";
    return;
  }
  // A port picked as free may be taken before snmpd binds it: try again.
  for (int attempt = 0; attempt < 3 && !running_; ++attempt) running_ = StartOnce();
}

// Ends snmpd while its directory still exists; dir_ removes that afterwards, when the members are
// destroyed.
SnmpdAgent::~SnmpdAgent() { process_.Stop(); }

std::string SnmpdAgent::address() const { return "127.0.0.1:" + std::to_string(port_); }
std::string SnmpdAgent::ipv6_address() const { return "[::1]:" + std::to_string(port_); }
std::string SnmpdAgent::config_path() const { return dir_.path() + "/snmpd.conf"; }
std::string SnmpdAgent::log_path() const { return dir_.path() + "/snmpd.log"; }

// One attempt, with a port and a configuration of its own. A failed attempt leaves its reason in
// error_, and a later success does not clear it, so running_ is what tells the outcome.
bool SnmpdAgent::StartOnce() {
  port_ = PickFreeUdpPort();
  if (port_ == 0) {
    error_ = "no free UDP port";
    return false;
  }
  const std::string port = std::to_string(port_);
  std::string config =
      "agentaddress udp:127.0.0.1:" + port + (options_.ipv6 ? ",udp6:[::1]:" + port : "") + "\n";
  if (options_.v1Only) {
    // The communities map to a security name whose group has SNMPv1 access
    // alone (snmpd.conf(5), VACM).
    config += "com2sec readers 127.0.0.1 " + options_.readCommunity + "\n";
    config += "com2sec writers 127.0.0.1 " + options_.writeCommunity + "\n";
    config += "group v1readers v1 readers\n";
    config += "group v1writers v1 writers\n";
    config += "view everything included .1\n";
    // The last three words are the views for reading, writing and notifications: readers may read
    // everything and write nothing, while writers get the same view for both.
    config += "access v1readers \"\" v1 noauth exact everything none none\n";
    config += "access v1writers \"\" v1 noauth exact everything everything none\n";
  } else {
    config += "rocommunity " + options_.readCommunity + " 127.0.0.1\n";
    config += "rwcommunity " + options_.writeCommunity + " 127.0.0.1\n";
  }
  if (options_.ipv6) {
    config += "rocommunity6 " + options_.readCommunity + " ::1\n";
    config += "rwcommunity6 " + options_.writeCommunity + " ::1\n";
  }
  for (const auto& line : options_.overrides) config += "override " + line + "\n";
  for (const auto& line : options_.extraLines) config += line + "\n";
  const std::string persistent = dir_.path() + "/persist";
  std::error_code ignored;
  std::filesystem::create_directories(persistent, ignored);
  if (!dir_.WriteFile("snmpd.conf", config)) {
    error_ = "cannot write " + config_path();
    return false;
  }
  // -f foreground, -Lo log to stdout, -C no other configuration files.
  if (!process_.Start(
          {"snmpd", "-f", "-Lo", "-C", "-c", AgentPath(config_path())},
          {{"SNMP_PERSISTENT_DIR", AgentPath(persistent)}, {"MIBS", ""}, {"MIBDIRS", ""}},
          AgentPath(log_path()))) {
    error_ = process_.error();
    return false;
  }
  // The probe asks over SNMPv1, which both forms of the configuration admit, so v1Only needs no
  // probe of its own.
  if (WaitUntilAnswering(port_, options_.readCommunity, process_, std::chrono::seconds(10))) {
    return true;
  }
  // Stopped before the log is read, and so that another attempt can start process_ afresh.
  process_.Stop();
  error_ = "snmpd on port " + std::to_string(port_) + " did not answer; its log:\n" +
           LogTail(log_path());
  return false;
}

}  // namespace agents
