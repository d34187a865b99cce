// The names RFC 3416 section 3 gives the error status of a Response (0 to 5
// also RFC 1157's). Header only: a host that names the error status an
// element reports includes it without linking the SNMP client library.
#pragma once

#include <iterator>

namespace snmp_client {

// The name of errorStatus ("noSuchName"); null for a status beyond them.
inline const char* KnownErrorStatusName(int errorStatus) {
  static constexpr const char* kNames[] = {
      "noError",
      "tooBig",
      "noSuchName",
      "badValue",
      "readOnly",
      "genErr",
      "noAccess",
      "wrongType",
      "wrongLength",
      "wrongEncoding",
      "wrongValue",
      "noCreation",
      "inconsistentValue",
      "resourceUnavailable",
      "commitFailed",
      "undoFailed",
      "authorizationError",
      "notWritable",
      "inconsistentName",
  };
  if (errorStatus < 0 || errorStatus >= static_cast<int>(std::size(kNames))) return nullptr;
  return kNames[errorStatus];
}

}  // namespace snmp_client
