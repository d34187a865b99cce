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
  // The device has no such object: noSuchName (SNMPv1), noSuchObject or
  // noSuchInstance (SNMPv2c and SNMPv3). Reported as kErrorStatus is.
  kAbsent = 5,
  // No reply could be used: none came in time, but replies came that were
  // dropped (another request id, other objects, not decodable). Reported as
  // kNoAnswer is.
  kNoUsableReply = 6,
  // A reply was taken but cannot be used (a Response without a binding, a
  // walk that does not increase or never ends), or only undecodable replies
  // came. Reported as kTransportError is.
  kUnusableReply = 7,
  // SNMPv3: the device refused the request with a Report, or its reply
  // failed the checks of the User-based Security Model. Reported as
  // kTransportError is.
  kAuthenticationFailed = 8,       // wrong digest: passphrase or protocol
  kPrivacyFailed = 9,              // decryption error
  kUnknownUser = 10,               // no such user name at the device
  kUnsupportedSecurityLevel = 11,  // the user does not allow the level asked
  kUnknownEngine = 12,             // the device's engine ID was not learnt
  kNotInTimeWindow = 13,           // boots and time out of step, even after a resync
};

// The outcome of one operation made of several exchanges (a set of several
// records): the first failure wins.
inline void MergeOutcome(SnmpOutcome* total, SnmpOutcome one) {
  if (*total == SnmpOutcome::kSuccess) *total = one;
}

}  // namespace orvalink
