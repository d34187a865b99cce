// The request queue of the engine's worker.
#include "engine/request_queue.h"

#include <cstring>

namespace orvalink {

namespace {

bool FitsField(const char* text) {
  return text == nullptr || std::strlen(text) < kRequestTextSize;
}

void CopyField(const char* text, char (&field)[kRequestTextSize]) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  std::memcpy(field, text, std::strlen(text) + 1);  // FitsField checked the length
}

}  // namespace

bool MakeRequest(const char* oidText, const char* address, ValueLists* lists,
                 const char* community, int32_t timeout, int32_t retries, int32_t syntax,
                 IDSECallback* completion, int32_t operation, SnmpRequest* request) {
  if (!FitsField(oidText) || !FitsField(address) || !FitsField(community)) return false;
  request->operation = operation;
  request->lists = lists;
  CopyField(community, request->community);
  CopyField(oidText, request->oidText);
  CopyField(address, request->address);
  request->timeout = timeout;
  request->retries = retries;
  request->syntax = syntax;
  request->completion = completion;
  return true;
}

std::optional<SnmpRequest> RequestQueue::Pop() {
  if (requests_.empty()) return std::nullopt;
  SnmpRequest oldest = requests_.front();
  requests_.pop_front();
  return oldest;
}

}  // namespace orvalink
