// Waiting for a freshly started agent: asks it a get-next through the SNMP
// client library until any Response comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "agents/child_process.h"

namespace agents {

// True once the agent on 127.0.0.1:|port| answers a get-next for 1.3.6 with
// |community| (SNMPv1); false when |process| ends first or |limit| passes.
bool WaitUntilAnswering(uint16_t port, const std::string& community, ChildProcess& process,
                        std::chrono::milliseconds limit);

// The last |maxBytes| of the log at |path|, for a failure message.
std::string LogTail(const std::string& path, size_t maxBytes = 2000);

}  // namespace agents
