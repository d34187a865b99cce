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

}  // namespace snmp_client
