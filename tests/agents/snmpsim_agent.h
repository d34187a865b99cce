// SnmpsimAgent, snmpsimd serving one .snmprec recording for one test on
// 127.0.0.1 and a free port. The recording is written into a private data
// directory as <community>.snmprec, so the community a request carries is
// the recording's name. Lines tagged ":writecache" (OID|4:writecache|value)
// accept sets, which the agent keeps in its private cache directory.
// Started by the constructor, stopped by the destructor.
//
//   agents::SnmpsimAgent agent("demo", "1.3.6.1.2.1.1.5.0|4|printer\n");
//   if (!agent.running()) GTEST_SKIP() << agent.error();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agents/child_process.h"
#include "agents/temp_dir.h"

namespace agents {

class SnmpsimAgent {
 public:
  // |recording| is the text of a .snmprec file (one "OID|TAG|VALUE" a line,
  // in OID order).
  SnmpsimAgent(const std::string& community, const std::string& recording);
  // An agent serving several recordings, each under its own community
  // (community, recording); community() is the first. |arguments| go to
  // snmpsimd as they are (its --v3-user options: over SNMPv3 the context
  // name picks the recording, as the community does over v1 and v2c); the
  // keys among them are blanked in error().
  explicit SnmpsimAgent(const std::vector<std::pair<std::string, std::string>>& recordings,
                        std::vector<std::string> arguments = {});
  // The same with the recording read from the file at |path|.
  static std::unique_ptr<SnmpsimAgent> FromFile(const std::string& community,
                                                const std::string& path);
  ~SnmpsimAgent();
  SnmpsimAgent(const SnmpsimAgent&) = delete;
  SnmpsimAgent& operator=(const SnmpsimAgent&) = delete;

  bool running() const { return running_; }
  const std::string& error() const { return error_; }

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as GenAddress takes it.
  std::string address() const;
  const std::string& community() const { return community_; }
  std::string log_path() const;

 private:
  bool StartOnce();

  std::string community_;
  std::vector<std::string> arguments_;
  TempDir dir_{"snmpsim"};
  ChildProcess process_;
  uint16_t port_ = 0;
  bool running_ = false;
  std::string error_;
};

}  // namespace agents
