// SnmpdAgent, net-snmp's snmpd run for one test on 127.0.0.1 and a free
// port, from a configuration written into a private directory (which also
// holds its persistent state, so a set never touches the system's files).
// It answers SNMPv1 and v2c with the read community "harbor" and a write
// community, serves the host's real MIB-II and HOST-RESOURCES-MIB data, and
// any Printer-MIB objects the test adds as `override` lines. Started by the
// constructor, stopped by the destructor.
//
//   agents::SnmpdOptions options;
//   options.overrides = {"1.3.6.1.2.1.43.5.1.1.1.1 integer 5"};
//   agents::SnmpdAgent agent(options);
//   if (!agent.running()) GTEST_SKIP() << agent.error();
//   target = GenAddress(agent.address().c_str()) ...
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agents/child_process.h"
#include "agents/temp_dir.h"

namespace agents {

struct SnmpdOptions {
  std::string readCommunity = "harbor";
  std::string writeCommunity = "harbor-write";
  // Each "OID TYPE VALUE" becomes "override OID TYPE VALUE" (TYPE one of
  // snmpd's: integer, uinteger, octet_str, object_id, counter, null, ...).
  // Use "-rw OID TYPE VALUE" for an object that accepts sets.
  std::vector<std::string> overrides;
  // Further snmpd.conf lines, as they stand.
  std::vector<std::string> extraLines;
  // Give both communities SNMPv1 access only: the agent drops SNMPv2c
  // requests unanswered, as an SNMPv1-only agent does. Not with ipv6.
  bool v1Only = false;
  // Also listen on udp6:[::1] and the same port, with the same communities.
  bool ipv6 = false;
};

class SnmpdAgent {
 public:
  explicit SnmpdAgent(SnmpdOptions options = {});
  ~SnmpdAgent();
  SnmpdAgent(const SnmpdAgent&) = delete;
  SnmpdAgent& operator=(const SnmpdAgent&) = delete;

  // True once snmpd answers; otherwise error() says why (snmpd missing, not
  // answering, with the end of its log).
  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as GenAddress takes it.
  std::string address() const;
  // "[::1]:<port>", for an agent started with SnmpdOptions::ipv6.
  std::string ipv6_address() const;
  const std::string& read_community() const { return options_.readCommunity; }
  const std::string& write_community() const { return options_.writeCommunity; }
  // The configuration file and the log, for a test that wants to show them.
  std::string config_path() const;
  std::string log_path() const;

 private:
  bool StartOnce();

  SnmpdOptions options_;
  TempDir dir_{"snmpd"};
  ChildProcess process_;
  uint16_t port_ = 0;
  bool running_ = false;
  std::string error_;
};

}  // namespace agents
