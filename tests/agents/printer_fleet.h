// PrinterFleet: many simulated printers for the fleet read's tests and its
// benchmark. Each printer is a small recording of its own (the system
// group and four supplies, with values that differ from printer to
// printer), served under its own community; the printers are spread over
// several snmpsimd processes, since one answers one request at a time, and
// each process sits behind a DelayProxy that holds every datagram back, as a
// printer on a LAN does. Linux only; built and stopped by the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agents/snmpsim_agent.h"
#include "agents/temp_dir.h"

namespace agents {

// A UDP relay on 127.0.0.1 that delays every datagram by a fixed time, each
// way. Each client gets a socket of its own toward the agent, so replies go
// back to whoever asked. One thread of its own.
class DelayProxy {
 public:
  DelayProxy(uint16_t agentPort, std::chrono::milliseconds delay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  bool running() const { return front_ >= 0; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void Relay();

  uint16_t agentPort_;
  std::chrono::milliseconds delay_;
  int front_ = -1;
  int wake_[2] = {-1, -1};  // a pipe that ends the relay
  uint16_t port_ = 0;
  std::thread thread_;
};

class PrinterFleet {
 public:
  // printers printers over agents snmpsimd processes, behind proxies of delay.
  PrinterFleet(size_t printers, size_t agents, std::chrono::milliseconds delay);
  PrinterFleet(const PrinterFleet&) = delete;
  PrinterFleet& operator=(const PrinterFleet&) = delete;

  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  size_t size() const { return printers_; }

  // The community (and auth name) of printer i: "p000", "p001", ...
  static std::string Community(size_t i);
  // The recording of printer i.
  static std::string Recording(size_t i);

  // Writes a devices file (every printer with auth=its community, through
  // the proxies or straight to the agents) and the configuration of their
  // auths into dir; returns the devices file's path. The configuration is
  // dir/fleet.yml.
  std::string WriteFiles(const agents::TempDir& dir, bool direct, const std::string& name) const;

 private:
  size_t printers_;
  std::vector<std::unique_ptr<agents::SnmpsimAgent>> agents_;
  std::vector<std::unique_ptr<DelayProxy>> proxies_;
  std::string error_;
};

}  // namespace agents
