/*
 * Turns the counts of a finished or broken-off read into an outcome kind, an exit code and a
 * message for the user. TallyOf copies the counts out of a TreeReader, and OutcomeOfRead judges
 * them, most serious case first. When nothing answered, it may ask the device once more over
 * SNMPv1, and otherwise picks the kind and lets NoAnswerMessage word the reason. Security refusals
 * are read from the device tree's top element, so the device must still hold the tree of that
 * read.
 */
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
  // Without settings to write or a scalar to ask there is no way to test, and the answer is no.
  if (!device->settings || scalar == nullptr || !scalar->scalar) return false;
  // The version must be written before the request goes out. It is not set back here, so the
  // device keeps the new version afterwards.
  if (!device->settings->WriteSetting(kSettingVersionId, host::Variant(int32_t{1}))) return false;
  host::CompletionCallback callback;
  scalar->scalar->GetValue(&callback);
  // The state is read only after GetValue, since it tells how that request ended. Any state that
  // IsNoAnswer does not count as silence, an error reply included, shows that the device speaks
  // SNMPv1.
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

// Copies the reader's counters, while complete and total come from the caller. The marked flag is
// left at its default for the caller to set.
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
  // Nothing answered, and either the read broke off or some element went without an answer. A
  // complete read with nothing unanswered, such as one of no elements, does not count as a failure
  // and falls through to the end.
  if (!tally.answered && (!tally.complete || tally.unanswered > 0)) {
    outcome.exit = kExitFailed;
    outcome.shown = false;
    outcome.complete = false;
    const DSE_ELEMENT_EXCHANGE& seen = tally.exchanges;
    // Replies that came but could not be used. If there were only such replies, the device did
    // answer over SNMPv2c, so the SNMPv1 question below is skipped.
    const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
    // An SNMPv1 agent drops SNMPv2c unanswered: one request tells.
    if (askOverVersion1 && device->given.version == kSnmpVersion2cOption &&
        (unusable == 0 || seen.repliesUsed > 0) && AnswersOnlyVersion1(device, tally.silent)) {
      outcome.kind = ReadOutcomeKind::kVersion1Only;
      outcome.message = OnlyVersion1Message(*device);
      return outcome;
    }
    // The order matters: a security refusal outranks unusable replies, and these outrank a
    // transport error. NoAnswerMessage tests in the same order, so change both together or the
    // kind and the message will disagree.
    outcome.kind = SecurityRefusalReason(*device) != nullptr ? ReadOutcomeKind::kRefused
                   : unusable > 0 && seen.repliesUsed == 0   ? ReadOutcomeKind::kUnusableReplies
                   : tally.failure == DSE_ELEMENT_OP_TRANSPORT_ERROR ? ReadOutcomeKind::kUnreachable
                                                                     : ReadOutcomeKind::kSilent;
    outcome.message = NoAnswerMessage(*device, tally.failure, tally.exchanges);
    return outcome;
  }
  // Something answered before the read broke off, so what was read is kept and only the exit code
  // tells of the failure.
  if (!tally.complete) {
    outcome.kind = ReadOutcomeKind::kStopped;
    outcome.exit = kExitFailed;
    // Both are unsigned, so done must not exceed total. With 2 of 6 done, "4 of 6 elements were
    // not read".
    const size_t unread = tally.total - tally.done;
    outcome.message = StoppedAnsweringMessage(device->address) + "; " +
                      ElementsOf(unread, tally.total) +
                      (unread == 1 ? " was not read" : " were not read");
    return outcome;
  }
  // A complete read with gaps is only a warning: the exit code keeps its default.
  if (tally.unanswered > 0) {
    outcome.kind = ReadOutcomeKind::kPartial;
    outcome.message = "warning: " + ElementsOf(tally.unanswered, tally.total) +
                      " got no answer from " + device->address +
                      (tally.marked ? " (marked \"no answer\")" : "");
  }
  return outcome;
}

// For when there is no provider to read with; why becomes the message unchanged.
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
    case ReadOutcomeKind::kRefused: return "refused";
  }
  return "";
}

namespace {

// IDSE_ELEMENT_INFO2's outcome of the tree's top element: that of the
// first element whose last operation failed.
DSE_ELEMENT_OUTCOME TopOutcome(const Device& device) {
  // With no top element, no IDSE_ELEMENT_INFO2 or a failing call, the outcome counts as OK, which
  // callers take as no security refusal.
  IDSE_ELEMENT* top = device.root.element();
  platform::ComPtr<IDSE_ELEMENT_INFO2> info;
  DSE_ELEMENT_OUTCOME outcome = DSE_OUTCOME_OK;
  if (top == nullptr || FAILED(top->QueryInterface(IID_IDSE_ELEMENT_INFO2, info.put_void())) ||
      !info || FAILED(info->get_ElementOutcome(&outcome, nullptr))) {
    return DSE_OUTCOME_OK;
  }
  return outcome;
}

}  // namespace

// Returns null when the outcome is not a security refusal, and OutcomeOfRead picks kRefused by
// that. The cases must match those of SecurityRefusalMessage, or a refusal would get a kind
// without its message.
const char* SecurityRefusalReason(const Device& device) {
  switch (TopOutcome(device)) {
    case DSE_OUTCOME_AUTHENTICATION_FAILED: return "authentication_failed";
    case DSE_OUTCOME_PRIVACY_FAILED: return "privacy_failed";
    case DSE_OUTCOME_UNKNOWN_USER: return "unknown_user";
    case DSE_OUTCOME_UNSUPPORTED_SECURITY_LEVEL: return "unsupported_security_level";
    case DSE_OUTCOME_UNKNOWN_ENGINE: return "unknown_engine";
    case DSE_OUTCOME_NOT_IN_TIME_WINDOW: return "not_in_time_window";
    default: return nullptr;
  }
}

std::string SecurityRefusalMessage(const Device& device) {
  const DSE_ELEMENT_OUTCOME outcome = TopOutcome(device);
  const host::DeviceSettings& given = device.given;
  const std::string user = "user \"" + given.user.value_or("") + "\"";
  // The level follows from the protocols given. Without an authentication protocol it is
  // noAuthNoPriv, whatever the privacy protocol says.
  const char* level = !given.authProtocol   ? "noAuthNoPriv"
                      : !given.privProtocol ? "authNoPriv"
                                            : "authPriv";
  const std::string at = device.address + ": ";
  switch (outcome) {
    case DSE_OUTCOME_AUTHENTICATION_FAILED:
      return at + "authentication failed for " + user + " (check the passphrase and the protocol)";
    case DSE_OUTCOME_PRIVACY_FAILED:
      return at + "privacy failed for " + user +
             " (check the privacy passphrase and the privacy protocol)";
    case DSE_OUTCOME_UNKNOWN_USER:
      return at + "unknown " + user + " (the device has no SNMPv3 user of that name)";
    case DSE_OUTCOME_UNSUPPORTED_SECURITY_LEVEL:
      return at + "unsupported security level " + level + " for " + user +
             " (the device does not allow the user that level: check --auth-protocol and "
             "--priv-protocol)";
    case DSE_OUTCOME_UNKNOWN_ENGINE:
      return at + "the device did not take its own engine ID from " + user + " (unknown engine ID)";
    case DSE_OUTCOME_NOT_IN_TIME_WINDOW:
      return at + "not in the device's time window for " + user +
             ", even after learning its time again (is its clock or boot count stuck?)";
    // Empty means no refusal, and NoAnswerMessage then goes on to its other reasons.
    default: return std::string();
  }
}

std::string NoAnswerMessage(const Device& device, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen) {
  if (std::string refused = SecurityRefusalMessage(device); !refused.empty()) return refused;
  const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
  // A single usable reply rules this case out.
  if (unusable > 0 && seen.repliesUsed == 0) {
    std::string why;
    // Lists only the counts above zero: two malformed replies and one with a wrong id give
    // "answered 3 times, but no reply could be used (2 malformed, 1 wrong request id)".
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
  // The timeout is in hundredths of a second, and %g drops trailing zeros: 150 prints as "1.5 s",
  // 500 as "5 s".
  std::snprintf(timeout, sizeof timeout, "%g s",
                device.given.timeout.value_or(kDefaultTimeout) / 100.0);
  const int retries = device.given.retries.value_or(kDefaultRetries);
  std::string message = "no answer from " + device.address + " (waited " + timeout + " per try, " +
                        std::to_string(retries) + (retries == 1 ? " retry" : " retries") +
                        "): check the address, the port and the community";
  // The provider's default community may be the very reason for the silence, so the message says
  // that it was used.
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
