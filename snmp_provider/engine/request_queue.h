// SnmpRequest and RequestQueue: the first-in, first-out queue of SNMP
// operations that the engine's worker thread serves, and the stop request
// that ends it.
//
// Records are held by value; their texts are copies. The pointers they carry
// (lists, completion) are not owned: whoever queues a request keeps them
// alive until its completion is told. The queue itself takes no lock: the
// engine guards every access with its lock (ProviderEngine::Enqueue and
// Dequeue).
#ifndef ORVALINK_SNMP_PROVIDER_ENGINE_REQUEST_QUEUE_H_
#define ORVALINK_SNMP_PROVIDER_ENGINE_REQUEST_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "snmp/value_list.h"

struct IDSECallback;

namespace orvalink {

// Operation codes.
constexpr int32_t kOperationWalk = 0;
constexpr int32_t kOperationGet = 1;
constexpr int32_t kOperationSet = 2;
constexpr int32_t kOperationStop = 3;

// Room of a request's text fields, terminator included.
constexpr size_t kRequestTextSize = 64;

struct SnmpRequest {
  int32_t operation = kOperationStop;
  ValueLists* lists = nullptr;           // null in the stop request
  char community[kRequestTextSize] = {};
  char oidText[kRequestTextSize] = {};   // for a walk, the root
  char address[kRequestTextSize] = {};
  int32_t timeout = 0;                   // hundredths of a second
  int32_t retries = 0;
  int32_t syntax = 0;
  IDSECallback* completion = nullptr;    // told with Complete(nullptr); null in the stop request
};

// Fills a request from the arguments; a null text leaves its field empty.
// False, with nothing filled, when a text of kRequestTextSize characters or
// more does not fit its field: an OID, address or community is never cut.
bool MakeRequest(const char* oidText, const char* address, ValueLists* lists,
                 const char* community, int32_t timeout, int32_t retries, int32_t syntax,
                 IDSECallback* completion, int32_t operation, SnmpRequest* request);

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

#endif  // ORVALINK_SNMP_PROVIDER_ENGINE_REQUEST_QUEUE_H_
