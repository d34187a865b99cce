// SnmpRequest and RequestQueue: the first-in, first-out queue of SNMP
// operations that the engine's worker thread serves, and the stop request
// that ends it.
//
// Records are held by value; their texts are copies. The pointers they carry
// (lists, completion) are not owned: whoever queues a request keeps them
// alive until its completion is told. The queue itself takes no lock: the
// engine guards every access with its lock (ProviderEngine::Enqueue and
// Dequeue).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "contract/dse_interfaces.h"
#include "snmp/snmp_call.h"
#include "snmp/value_list.h"

namespace orvalink {

// What a queued request asks of the worker. Any other value is served as
// nothing: its completion is still told.
enum class SnmpOperation : int32_t {
  kWalk = 0,
  kGet = 1,
  kSet = 2,
  kStop = 3,  // ends the worker; nothing is told
};

struct SnmpRequest {
  // The call the request stands for, pointing into this request's fields:
  // valid while the request lives unchanged.
  SnmpCall Call() const {
    return SnmpCall{oidText, address, community, timeout, retries, syntax, version};
  }

  SnmpOperation operation = SnmpOperation::kStop;
  ValueLists* lists = nullptr;  // null in the stop request
  char community[kTextFieldSize] = {};
  char oidText[kTextFieldSize] = {};  // for a walk, the root
  char address[kTextFieldSize] = {};
  int32_t timeout = 0;  // hundredths of a second
  int32_t retries = 0;
  int32_t syntax = 0;
  int32_t version = kSnmpVersion1;
  IDSECallback* completion = nullptr;  // told with Complete(nullptr); null in the stop request
};

// Fills a request from the arguments, with copies of the call's texts; a
// null text leaves its field empty. False, with nothing filled, when a text
// of kTextFieldSize characters or more does not fit its field: an OID,
// address or community is never cut; also false for an SNMPv3 call, whose
// passphrases a queue does not keep.
bool MakeRequest(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
                 IDSECallback* completion, SnmpRequest* request);

class RequestQueue {
 public:
  void Push(const SnmpRequest& request) { requests_.push_back(request); }
  // The oldest request, removed from the queue; nullopt when it is empty.
  std::optional<SnmpRequest> Pop();
  bool empty() const { return requests_.empty(); }
  size_t size() const { return requests_.size(); }

 private:
  std::deque<SnmpRequest> requests_;
};

}  // namespace orvalink
