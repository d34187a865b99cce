#include "device/read_outcome.h"

#include <cstdio>
#include <utility>

#include "host/completion_callback.h"
#include "host/variant.h"

namespace orvalink::cli {
namespace {

// For a device that gave no answer over SNMPv2c: asks scalar, the read that
// got none, again alone over SNMPv1 (the device setting 994 becomes 1).
// True when the device answered it: it speaks SNMPv1 only and drops SNMPv2c
// unanswered, as SNMPv1 agents do.
bool AnswersOnlyVersion1(Device* device, ElementNode* scalar) {
  if (!device->settings || scalar == nullptr || !scalar->scalar) return false;
  if (!device->settings->WriteSetting(kSettingVersionId, host::Variant(int32_t{1}))) return false;
  host::CompletionCallback callback;
  scalar->scalar->GetValue(&callback);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  scalar->scalar->get_ElementState(&state);
  return !IsNoAnswer(state);
}

// What is said of such a device.
std::string OnlyVersion1Message(const Device& device) {
  return device.address +
         " answers SNMPv1 only: it gave no answer over SNMPv2c and answered the same request "
         "over SNMPv1; read it over SNMPv1 (without --snmp-version 2c, or with version 1 in its "
         "auth)";
}

// "1 of 6 elements", "1 of 1 element".
std::string ElementsOf(size_t part, size_t total) {
  return std::to_string(part) + " of " + std::to_string(total) +
         (total == 1 ? " element" : " elements");
}

}  // namespace

ReadTally TallyOf(const TreeReader& reader, bool complete, size_t total) {
  ReadTally tally;
  tally.answered = reader.answered();
  tally.complete = complete;
  tally.total = total;
  tally.done = reader.done();
  tally.unanswered = reader.unanswered();
  tally.failure = reader.failure();
  tally.exchanges = reader.exchanges();
  tally.silent = reader.silent();
  return tally;
}

ReadOutcome OutcomeOfRead(Device* device, const ReadTally& tally, bool askOverVersion1) {
  ReadOutcome outcome;
  outcome.complete = tally.complete;
  if (!tally.answered && (!tally.complete || tally.unanswered > 0)) {
    outcome.exit = kExitFailed;
    outcome.shown = false;
    outcome.complete = false;
    const DSE_ELEMENT_EXCHANGE& seen = tally.exchanges;
    const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
    // An SNMPv1 agent drops SNMPv2c unanswered: one request tells.
    if (askOverVersion1 && device->given.version == kSnmpVersion2cOption &&
        (unusable == 0 || seen.repliesUsed > 0) && AnswersOnlyVersion1(device, tally.silent)) {
      outcome.kind = ReadOutcomeKind::kVersion1Only;
      outcome.message = OnlyVersion1Message(*device);
      return outcome;
    }
    outcome.kind = unusable > 0 && seen.repliesUsed == 0 ? ReadOutcomeKind::kUnusableReplies
                   : tally.failure == DSE_ELEMENT_OP_TRANSPORT_ERROR ? ReadOutcomeKind::kUnreachable
                                                                     : ReadOutcomeKind::kSilent;
    outcome.message = NoAnswerMessage(*device, tally.failure, tally.exchanges);
    return outcome;
  }
  if (!tally.complete) {
    outcome.kind = ReadOutcomeKind::kStopped;
    outcome.exit = kExitFailed;
    const size_t unread = tally.total - tally.done;
    outcome.message = StoppedAnsweringMessage(device->address) + "; " +
                      ElementsOf(unread, tally.total) +
                      (unread == 1 ? " was not read" : " were not read");
    return outcome;
  }
  if (tally.unanswered > 0) {
    outcome.kind = ReadOutcomeKind::kPartial;
    outcome.message = "warning: " + ElementsOf(tally.unanswered, tally.total) +
                      " got no answer from " + device->address +
                      (tally.marked ? " (marked \"no answer\")" : "");
  }
  return outcome;
}

ReadOutcome NoProviderOutcome(const std::string& why) {
  ReadOutcome outcome;
  outcome.kind = ReadOutcomeKind::kNoProvider;
  outcome.exit = kExitNoProvider;
  outcome.shown = false;
  outcome.complete = false;
  outcome.message = why;
  return outcome;
}

const char* ReadOutcomeName(ReadOutcomeKind kind) {
  switch (kind) {
    case ReadOutcomeKind::kComplete: return "complete";
    case ReadOutcomeKind::kPartial: return "partial";
    case ReadOutcomeKind::kStopped: return "stopped";
    case ReadOutcomeKind::kSilent: return "silent";
    case ReadOutcomeKind::kVersion1Only: return "snmpv1_only";
    case ReadOutcomeKind::kUnusableReplies: return "unusable_replies";
    case ReadOutcomeKind::kUnreachable: return "unreachable";
    case ReadOutcomeKind::kNoProvider: return "no_provider";
  }
  return "";
}

std::string NoAnswerMessage(const Device& device, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen) {
  const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
  if (unusable > 0 && seen.repliesUsed == 0) {
    std::string why;
    for (auto [count, what] : {std::pair{seen.repliesMalformed, "malformed"},
                               std::pair{seen.repliesWrongId, "wrong request id"},
                               std::pair{seen.repliesWrongObjects, "wrong objects"}}) {
      if (count > 0) why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
    return "the device at " + device.address + " answered " + std::to_string(unusable) +
           (unusable == 1 ? " time" : " times") + ", but no reply could be used (" + why + ")";
  }
  if (state == DSE_ELEMENT_OP_TRANSPORT_ERROR) {
    return "cannot talk to " + device.address + ": the address cannot be resolved or used";
  }
  char timeout[32];
  std::snprintf(timeout, sizeof timeout, "%g s",
                device.given.timeout.value_or(kDefaultTimeout) / 100.0);
  const int retries = device.given.retries.value_or(kDefaultRetries);
  std::string message = "no answer from " + device.address + " (waited " + timeout + " per try, " +
                        std::to_string(retries) + (retries == 1 ? " retry" : " retries") +
                        "): check the address, the port and the community";
  if (device.defaultCommunity) {
    message +=
        "; no community was given, so the provider's default one was used (give the device's with "
        "--community or $ORVALINK_COMMUNITY)";
  }
  return message;
}

std::string StoppedAnsweringMessage(const std::string& device) {
  return device + " stopped answering: " + std::to_string(TreeReader::kMaxUnansweredInARow) +
         " exchanges in a row got no answer, after their retries";
}

}  // namespace orvalink::cli
