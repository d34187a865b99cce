// The request queue of the engine's worker.
#include "engine/request_queue.h"

#include <cstring>

namespace orvalink {

namespace {

// The strict comparison leaves room for the terminator: a text of kTextFieldSize - 1 characters
// just fits, one more is refused.
bool FitsField(const char* text) { return text == nullptr || std::strlen(text) < kTextFieldSize; }

void CopyField(const char* text, char (&field)[kTextFieldSize]) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  std::memcpy(field, text, std::strlen(text) + 1);  // FitsField checked the length
}

}  // namespace

bool MakeRequest(SnmpOperation operation, const SnmpCall& call, ValueLists* lists,
                 IDSECallback* completion, SnmpRequest* request) {
  // All tests come before the first write, because CopyField has no bound of its own and the
  // caller's request must stay as it was on false.
  if (!FitsField(call.oidText) || !FitsField(call.address) || !FitsField(call.community)) {
    return false;
  }
  // A queued request keeps no passphrase: SNMPv3 is not queued.
  if (call.version == kSnmpVersion3) return false;
  request->operation = operation;
  request->lists = lists;
  CopyField(call.community, request->community);
  CopyField(call.oidText, request->oidText);
  CopyField(call.address, request->address);
  request->timeout = call.timeout;
  request->retries = call.retries;
  request->version = call.version;
  request->syntax = call.syntax;
  request->completion = completion;
  return true;
}

std::optional<SnmpRequest> RequestQueue::Pop() {
  if (requests_.empty()) return std::nullopt;
  // The copy is taken before pop_front destroys the element. Its text arrays are copied with it,
  // so Call() on the returned request points into that request and not into the queue.
  SnmpRequest oldest = requests_.front();
  requests_.pop_front();
  return oldest;
}

}  // namespace orvalink
