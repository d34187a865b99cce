// SnmpOutcome: how one SNMP operation (get, walk or set) ended, for the
// element that ran it to report through get_ElementState. The operations
// still return their own results; the outcome says why nothing, or only
// part, was read or written.
#pragma once

#include <cstdint>

namespace orvalink {

enum class SnmpOutcome : int32_t {
  // Every exchange was answered without an error status. A walk that ended
  // on the noSuchName with which an SNMPv1 agent answers past its last
  // object, or on a reply outside the walked column, also succeeded; so did
  // a set with nothing marked.
  kSuccess = 0,
  // The device did not answer within the timeout and retries.
  kNoAnswer = 1,
  // The device answered with an error status (noSuchName for a get,
  // readOnly, badValue, genErr ...).
  kErrorStatus = 2,
  // The address is unusable, the request could not be sent, the reply could
  // not be decoded, or a walk's reply did not increase (an agent that would
  // keep a walk going for ever).
  kTransportError = 3,
  // A value or OID could not be put into a request (an OID too long for the
  // request buffer or not parseable, text that is no IPv4 address for an
  // IpAddress element); nothing was sent for it.
  kRefusedValue = 4,
};

// The outcome of one operation made of several exchanges (a set of several
// records): the first failure wins.
inline void MergeOutcome(SnmpOutcome* total, SnmpOutcome one) {
  if (*total == SnmpOutcome::kSuccess) *total = one;
}

}  // namespace orvalink
