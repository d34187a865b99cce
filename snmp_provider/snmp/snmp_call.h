// SnmpCall: what one SNMP operation (SnmpGet, SnmpWalk, SnmpSet) asks of
// which device, and how: the OID, the agent's address and community (for
// SNMPv3 the user's security in its place), the timeout and retry count,
// the SNMP version, and the syntax of the element it is for. The
// value lists the operation fills or reads travel beside it.
//
// A call refers to its texts and owns none of them: they must outlive the
// operation. A queued request keeps copies of its own (request_queue.h).
// Cheap to copy; safe to read from any thread.
#pragma once

#include <cstdint>

namespace snmp_client {
struct UsmSecurity;
}

namespace orvalink {

// The versions a call can ask for, as the device setting 994 gives them.
inline constexpr int32_t kSnmpVersion1 = 1;
inline constexpr int32_t kSnmpVersion2c = 2;
inline constexpr int32_t kSnmpVersion3 = 3;

// SNMPv2c and SNMPv3 share the protocol operations of RFC 3416 (GetBulk,
// the exceptions noSuchObject, noSuchInstance, endOfMibView, Counter64).
inline constexpr bool SpeaksV2Pdus(int32_t version) {
  return version == kSnmpVersion2c || version == kSnmpVersion3;
}

struct SnmpCall {
  const char* oidText = nullptr;  // dotted decimal; for a walk, the column's root
  const char* address = nullptr;  // host, host:port, host/port or [v6]:port
  const char* community = nullptr;
  int32_t timeout = 0;  // hundredths of a second per try
  int32_t retries = 0;  // tries after the first
  int32_t syntax = 0;   // the element's syntax code (schema/element_definition.h)
  // kSnmpVersion2c for SNMPv2c, kSnmpVersion3 for SNMPv3; any other value
  // is SNMPv1.
  int32_t version = kSnmpVersion1;
  // SNMPv3: the user, protocols, passphrases and context the request goes
  // with; the community is then unused. Not owned; null (or another
  // version) for none, which SNMPv3 refuses before sending.
  const snmp_client::UsmSecurity* security = nullptr;
};

}  // namespace orvalink
