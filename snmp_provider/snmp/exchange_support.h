// What the SNMP operations (snmp_operations.h) share below their interface:
// the target a call's exchanges go to, the outcome a library status stands
// for, the last status kept in the context, the rule that refuses an OID a
// request cannot hold, and the queue of requests of an operation on several
// elements, which a failed request hands its bindings back to. Used by the
// operations only, on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "snmp/exchange_tally.h"
#include "snmp/snmp_call.h"
#include "snmp/snmp_operations.h"
#include "snmp/snmp_outcome.h"
#include "snmp_client/exchange_counts.h"
#include "snmp_client/pdu.h"
#include "snmp_client/target.h"

namespace orvalink {

inline void Report(SnmpOutcome* outcome, SnmpOutcome value) {
  if (outcome != nullptr) *outcome = value;
}

// An operation on several elements (SnmpGetAll, SnmpWalkAll).
using ReadAllOperation = void (*)(const SnmpContext&, std::span<SnmpRead>, ExchangeTally*);

// An operation on one element (SnmpGet, SnmpWalk) as its operation on
// several (all) applied to that one: the read's outcome and tally into
// *outcome and *exchanges, when given, and its result returned.
int32_t ReadOne(ReadAllOperation all, const SnmpContext& context, const SnmpCall& call,
                ValueLists* lists, SnmpOutcome* outcome, ExchangeTally* exchanges);

// Counts one request of an operation on several elements, for each element
// it carried (batch) and for the operation as a whole (*total, when given);
// reply is the Response used, or null when none was.
void CountRequest(const snmp_client::ExchangeCounts& counts, const snmp_client::Pdu* reply,
                  std::span<SnmpRead> reads, const std::vector<size_t>& batch,
                  ExchangeTally* total);

// Stores a library call's status as the context's last status.
void KeepStatus(const SnmpContext& context, int status);

// The outcome of an exchange that ended with a library status; counts are
// what it saw on the wire (a timeout after replies that were all dropped is
// not a silent device).
SnmpOutcome OutcomeOfStatus(int status, const snmp_client::ExchangeCounts& counts);

// The outcome of a reply with error status error: noSuchName says the object
// is absent, any other status is the device's error.
SnmpOutcome OutcomeOfErrorStatus(int error);

// The target of one call, SNMPv1 unless the call asks for SNMPv2c; its
// address is parsed (and a name resolved) here, once. The timeout goes to
// the target as the host gave it, but a negative one would wait for ever and
// counts as 0.
snmp_client::CTarget MakeTarget(const SnmpCall& call);

// The request buffer holds kMaxOidTextLength characters: a longer OID is
// refused, never cut, since a cut one names another object.
bool FitsRequest(const char* oidText);

// The bindings of one request of an operation on several elements, as
// indexes into the operation's elements; the requests still to send, the
// next first.
using Batch = std::vector<size_t>;
using BatchQueue = std::deque<Batch>;

// Queues batch's bindings one per request, ahead of everything queued.
void AskEachAlone(const Batch& batch, BatchQueue* todo);
// Queues batch's bindings in two requests of half of them each (the first
// the larger), ahead of everything queued.
void AskInHalves(const Batch& batch, BatchQueue* todo);

}  // namespace orvalink
