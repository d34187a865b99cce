// Result codes of the SNMP client library. 0 is success; every failure is a
// named negative constant, so a caller can log Snmp::error_msg(status).
// The error status an agent puts in a Response is not one of these: it stays
// in the Pdu (Pdu::get_error_status, constants in pdu.h).
#pragma once

namespace snmp_client {

inline constexpr int kSnmpSuccess = 0;
// No acceptable reply arrived in any of the 1 + retry tries.
inline constexpr int kSnmpTimeout = -1;
// The request could not be sent (sendto failed: no route, refused, ...).
inline constexpr int kSnmpSendFailed = -2;
// The target's address is unusable: unparsable, unresolved, or of a family
// the session's socket cannot reach.
inline constexpr int kSnmpBadAddress = -3;
// Only undecodable or inconsistent replies came from the target.
inline constexpr int kSnmpMalformedReply = -4;
// The session's socket could not be created or bound.
inline constexpr int kSnmpSessionFailed = -5;
// The request cannot be encoded: no binding, an invalid OID, a bad version.
inline constexpr int kSnmpBadRequest = -6;
// Waiting for or reading a reply failed at the socket.
inline constexpr int kSnmpReceiveFailed = -7;
// A value read asked for a kind the binding does not hold.
inline constexpr int kSnmpWrongType = -8;
// A bounded read got the value's first bytes only: the buffer was too small.
inline constexpr int kSnmpValueTruncated = -9;

// SNMPv3. The first six are what the agent's Report said (RFC 3414 3.2),
// each a counter of usmStats: the request was refused, not answered.
// usmStatsUnknownUserNames: the agent has no such user.
inline constexpr int kSnmpUnknownUser = -10;
// usmStatsUnsupportedSecLevels: the user exists, not at this security level.
inline constexpr int kSnmpUnsupportedSecurityLevel = -11;
// usmStatsWrongDigests: authentication failed (wrong passphrase or protocol).
inline constexpr int kSnmpAuthenticationFailed = -12;
// usmStatsDecryptionErrors: privacy failed (wrong privacy passphrase or
// protocol).
inline constexpr int kSnmpPrivacyFailed = -13;
// usmStatsUnknownEngineIDs after discovery: the agent refused the engine ID
// it had just given.
inline constexpr int kSnmpUnknownEngineId = -14;
// usmStatsNotInTimeWindows again after the clock was set from the agent's
// own report.
inline constexpr int kSnmpNotInTimeWindow = -15;
// The target's UsmSecurity cannot be used (UsmSecurity::problem), or the
// version is none this library speaks; nothing was sent.
inline constexpr int kSnmpBadSecurity = -16;
// The platform's cryptography failed or lacks an algorithm.
inline constexpr int kSnmpCryptoFailed = -17;

}  // namespace snmp_client
