// FaultMib, a small MIB that a FaultAgent answers from as an SNMP agent
// would, with the faults a test chooses where real agents will not do them
// on demand. It answers GetRequest, GetNextRequest and (SNMPv2c)
// GetBulkRequest for any number of bindings, with SNMPv1's noSuchName or
// SNMPv2c's exceptions by the request's version, and can:
//
//   - never answer a request that names one of |silent| (a get) or whose
//     answer would hold one (a get-next or get-bulk), as an agent does for an
//     object it cannot encode;
//   - answer tooBig to a request with more than |maxBindings| bindings, or
//     whose GetBulk answer would hold more than |maxBindings|;
//   - fall silent for good after |answers| requests;
//   - drop SNMPv2c requests unanswered, as an SNMPv1-only agent does.
//
// Requests come on the agent's thread; set the fields before the agent
// starts and leave them. Counts of what it answered may be read from any
// thread.
//
//   agents::FaultMib mib;
//   mib.Add("1.3.6.1.2.1.1.5.0", "printer");
//   agents::FaultAgent agent(mib.Script());
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "agents/fault_agent.h"
#include "snmp_client/oid.h"
#include "snmp_client/vb.h"

namespace agents {

class FaultMib {
 public:
  void Add(const std::string& oid, int32_t value);
  void Add(const std::string& oid, const std::string& text);
  void Add(const snmp_client::Vb& vb);

  // The agent's script. The MIB must outlive the agent.
  FaultAgent::Script Script();

  std::set<std::string> silent;
  size_t maxBindings = std::numeric_limits<size_t>::max();
  int answers = std::numeric_limits<int>::max();
  bool v1Only = false;

  // Requests answered, of any kind.
  int answered() const { return answered_.load(); }

 private:
  // The reply to |request|, or false for none.
  bool Answer(const FaultAgent::Request& request, FaultAgent::Bytes* reply);
  // The object after |oid|, or null at the end of the MIB.
  const snmp_client::Vb* Next(const snmp_client::Oid& oid) const;
  bool IsSilent(const snmp_client::Oid& oid) const;

  std::map<snmp_client::Oid, snmp_client::Vb> objects_;
  std::atomic<int> answered_{0};
  int seen_ = 0;  // the agent's thread only
};

}  // namespace agents
