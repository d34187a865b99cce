/*
 * Polls a just-started agent with SNMP get-next requests until one succeeds, and cuts a log down
 * to its end for a failure message. The agents' StartOnce uses the two in that order.
 */
#include "agents/probe.h"

#include "agents/temp_dir.h"
#include "snmp_client/snmp.h"

namespace agents {

bool WaitUntilAnswering(uint16_t port, const std::string& community, ChildProcess& process,
                        std::chrono::milliseconds limit) {
  using namespace snmp_client;
  int status = 0;
  Snmp session(status);
  if (status != kSnmpSuccess) return false;
  CTarget target(GenAddress(("127.0.0.1:" + std::to_string(port)).c_str()));
  target.set_readcommunity(OctetStr(community.c_str()));
  target.set_timeout(10);
  // A short timeout without retries brings the loop back to the process check and the deadline
  // after one unanswered request.
  target.set_retry(0);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process.Running()) return false;
    Pdu pdu;
    pdu += Vb(Oid("1.3.6"));
    if (session.get_next(pdu, target) == kSnmpSuccess) return true;
  }
  return false;
}

std::string LogTail(const std::string& path, size_t maxBytes) {
  std::string text = ReadTextFile(path);
  // With the default of 2000, a log of 2500 bytes becomes "..." and its last 2000 bytes.
  if (text.size() > maxBytes) text = "..." + text.substr(text.size() - maxBytes);
  return text;
}

}  // namespace agents
