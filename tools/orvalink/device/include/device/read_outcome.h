// What a read of a device's elements came to, and what is said of it: one
// function (OutcomeOfRead) for every host that reads a device (`read`,
// `status`, the fleet read, the exporter), so that the same device gets the
// same message and exit status from each.
//
//   complete          every element read and answered              exit 0
//   partial           read through, some elements got no answer    exit 0, a warning
//   stopped           the device answered, then stopped answering  exit 1, what was read shows
//   silent            the device never answered                    exit 1, nothing shows
//   snmpv1_only       no answer over SNMPv2c, one over SNMPv1      exit 1, nothing shows
//   unusable_replies  replies came, none could be used             exit 1, nothing shows
//   unreachable       the address cannot be resolved or used       exit 1, nothing shows
//   no_provider       no provider object or element tree           exit 3, nothing shows
#pragma once

#include <cstddef>
#include <string>

#include "contract/dse_interfaces.h"
#include "device/device.h"
#include "device/element_tree.h"
#include "output/command_output.h"

namespace orvalink::cli {

// How a read went, as its TreeReader counted it.
struct ReadTally {
  bool answered = false;  // the device answered at least one read
  bool complete = true;   // every element asked for was read
  size_t total = 0;       // the elements to read
  size_t done = 0;        // those read
  size_t unanswered = 0;  // those read that got no answer
  // The state of the last read that got no answer.
  DSE_ELEMENT_STATE failure = DSE_ELEMENT_NO_ERROR;
  DSE_ELEMENT_EXCHANGE exchanges{};  // what the read's exchanges saw on the wire
  // The first scalar left unanswered while the device had not answered yet.
  ElementNode* silent = nullptr;
  // The elements that got no answer are shown marked "no answer".
  bool marked = false;
};

// What reader counted of a read of total elements; complete: every
// element asked for was read.
ReadTally TallyOf(const TreeReader& reader, bool complete, size_t total);

enum class ReadOutcomeKind {
  kComplete,
  kPartial,
  kStopped,
  kSilent,
  kVersion1Only,
  kUnusableReplies,
  kUnreachable,
  kNoProvider,
  kRefused,  // the device refused the SNMPv3 user (SecurityRefusalMessage)
};

struct ReadOutcome {
  ReadOutcomeKind kind = ReadOutcomeKind::kComplete;
  ExitCode exit = kExitOk;
  // Whether what was read is shown; when not, there is nothing to show.
  bool shown = true;
  // The documents' "complete": every element asked for was read.
  bool complete = true;
  // The failure, or the warning ("warning: ..."), said on stderr after what
  // is shown; "" when there is nothing to say. Never holds a community.
  std::string message;
};

// The outcome of a read of device that tally counted. A device that gave
// no answer over SNMPv2c is asked tally.silent again over SNMPv1, when
// askOverVersion1, to tell one that speaks SNMPv1 only: the device's
// setting 994 is then 1.
ReadOutcome OutcomeOfRead(Device* device, const ReadTally& tally, bool askOverVersion1 = true);

// The outcome of a device whose provider or element tree could not be had.
ReadOutcome NoProviderOutcome(const std::string& why);

// "complete", "partial", ..., as the table above names each kind.
const char* ReadOutcomeName(ReadOutcomeKind kind);

// Why a read of the device got no answer, for an element left in state
// after exchanges that saw seen (TreeReader::exchanges): a device that
// answered only with replies that could not be used is told from a silent
// one and from an address that cannot be used. Says so when the provider's
// default community was used (never what it is). An SNMPv3 refusal
// (SecurityRefusalMessage) is said as such.
std::string NoAnswerMessage(const Device& device, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen);

// What is said of a device that refused the SNMPv3 user of the read
// (IDSE_ELEMENT_INFO2's outcome of the tree's top element: authentication
// or privacy failed, unknown user, unsupported security level, unknown
// engine, not in time window), naming the address and the user and never
// a passphrase; empty for any other outcome.
std::string SecurityRefusalMessage(const Device& device);
// The same refusal as a name for metrics ("authentication_failed",
// "privacy_failed", "unknown_user", "unsupported_security_level",
// "unknown_engine", "not_in_time_window"); null for any other outcome.
const char* SecurityRefusalReason(const Device& device);

// What is said of a device that answered and then stopped answering:
// TreeReader::kMaxUnansweredInARow exchanges in a row without a reply.
std::string StoppedAnsweringMessage(const std::string& device);

}  // namespace orvalink::cli
