// JunkReplies: the answers of a device that answers every request, but
// never with a reply a client may take (the request sent back as it came,
// an empty or doubled binding list, a Trap, another request's id, other
// objects than those asked), each with the reason a client drops it. For
// tests that tell such a device from a silent one, through FaultAgent.
#pragma once

#include <functional>
#include <vector>

#include "agents/fault_agent.h"

namespace agents {

struct JunkReply {
  // Why a client drops the reply: it is no Response to the request at all,
  // it carries the request id of no try, or its bindings answer other
  // objects.
  enum class Dropped { kMalformed, kWrongRequestId, kWrongObjects };

  const char* what;
  std::function<FaultAgent::Bytes(const FaultAgent::Request&)> make;  // REQUIRES: decoded
  Dropped dropped;
};

// One of each, in a fixed order. The wrong objects hold the text
// kJunkValueText, so that a test can tell that no value was taken from them.
const std::vector<JunkReply>& JunkReplies();
inline constexpr const char* kJunkValueText = "the contact";

// A FaultAgent script that answers every request that decodes, once, with
// junk; junk must outlive the agent.
FaultAgent::Script AnswerWith(const JunkReply& junk);

}  // namespace agents
