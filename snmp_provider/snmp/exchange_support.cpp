// What the SNMP operations share; see exchange_support.h.
#include "snmp/exchange_support.h"

#include <cstring>

#include "snmp_client/address.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/status.h"

namespace orvalink {

int32_t ReadOne(ReadAllOperation all, const SnmpContext& context, const SnmpCall& call,
                ValueLists* lists, SnmpOutcome* outcome, ExchangeTally* exchanges) {
  // The single call runs as a span of one through the operation for many, so both follow the same
  // rules. Records go straight into the caller's lists; outcome, result and tally are copied out
  // of this local read afterwards.
  SnmpRead read{call, lists};
  all(context, {&read, 1}, nullptr);
  Report(outcome, read.outcome);
  if (exchanges != nullptr) *exchanges = read.exchanges;
  return read.result;
}

void CountRequest(const snmp_client::ExchangeCounts& counts, const snmp_client::Pdu* reply,
                  std::span<SnmpRead> reads, const std::vector<size_t>& batch,
                  ExchangeTally* total) {
  // A request counts in full for each read it carried but once in the total: one request for three
  // columns adds to three tallies, so the reads' tallies can sum to more than the total.
  for (size_t i : batch) reads[i].exchanges.Add(counts, reply);
  if (total != nullptr) total->Add(counts, reply);
}

void KeepStatus(const SnmpContext& context, int status) {
  if (context.lastStatus != nullptr) context.lastStatus->store(status);
}

SnmpOutcome OutcomeOfStatus(int status, const snmp_client::ExchangeCounts& counts) {
  switch (status) {
    case snmp_client::kSnmpSuccess: return SnmpOutcome::kSuccess;
    case snmp_client::kSnmpTimeout:
      // A timeout after replies that could not be used is told apart from plain silence.
      return counts.unusable() > 0 ? SnmpOutcome::kNoUsableReply : SnmpOutcome::kNoAnswer;
    case snmp_client::kSnmpBadRequest:
    case snmp_client::kSnmpBadSecurity: return SnmpOutcome::kRefusedValue;
    case snmp_client::kSnmpMalformedReply: return SnmpOutcome::kUnusableReply;
    case snmp_client::kSnmpAuthenticationFailed: return SnmpOutcome::kAuthenticationFailed;
    case snmp_client::kSnmpPrivacyFailed: return SnmpOutcome::kPrivacyFailed;
    case snmp_client::kSnmpUnknownUser: return SnmpOutcome::kUnknownUser;
    case snmp_client::kSnmpUnsupportedSecurityLevel: return SnmpOutcome::kUnsupportedSecurityLevel;
    case snmp_client::kSnmpUnknownEngineId: return SnmpOutcome::kUnknownEngine;
    case snmp_client::kSnmpNotInTimeWindow: return SnmpOutcome::kNotInTimeWindow;
    // A status not listed above, including one added later, is reported as a transport error.
    default: return SnmpOutcome::kTransportError;
  }
}

SnmpOutcome OutcomeOfErrorStatus(int error) {
  if (error == snmp_client::kErrorNoError) return SnmpOutcome::kSuccess;
  return error == snmp_client::kErrorNoSuchName ? SnmpOutcome::kAbsent : SnmpOutcome::kErrorStatus;
}

snmp_client::CTarget MakeTarget(const SnmpCall& call) {
  snmp_client::CTarget target(snmp_client::GenAddress(call.address != nullptr ? call.address : "",
                                                      snmp_client::kAddressAuto));
  snmp_client::OctetStr communityText(call.community);
  target.set_readcommunity(communityText);
  target.set_writecommunity(communityText);
  // Clamped before the cast, since -1 would become a huge unsigned wait.
  target.set_timeout(call.timeout < 0 ? 0ul : static_cast<unsigned long>(call.timeout));
  target.set_retry(call.retries);
  if (call.version == kSnmpVersion3) {
    target.set_version(snmp_client::version3);
    if (call.security != nullptr) target.set_security(*call.security);
  } else {
    // A version that is neither 3 nor 2c is sent as SNMPv1.
    target.set_version(call.version == kSnmpVersion2c ? snmp_client::version2c
                                                      : snmp_client::version1);
  }
  return target;
}

bool FitsRequest(const char* oidText) {
  return oidText != nullptr && std::strlen(oidText) <= kMaxOidTextLength;
}

void AskEachAlone(const Batch& batch, BatchQueue* todo) {
  // Pushing to the front from last to first keeps batch order: {4, 7, 9} becomes {4}, {7}, {9},
  // ahead of the batches already waiting.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) todo->push_front(Batch{*it});
}

void AskInHalves(const Batch& batch, BatchQueue* todo) {
  // The first half takes the odd binding: five split into three and two. A batch of one would
  // leave an empty second half, so SnmpWalkAll halves only batches of several.
  const auto middle = batch.begin() + static_cast<std::ptrdiff_t>((batch.size() + 1) / 2);
  // The second half goes in first so that the first half ends up at the front.
  todo->push_front(Batch(middle, batch.end()));
  todo->push_front(Batch(batch.begin(), middle));
}

}  // namespace orvalink
