// ExchangeTally; see exchange_tally.h.
#include "snmp/exchange_tally.h"

#include "snmp_client/exchange_counts.h"
#include "snmp_client/pdu.h"

namespace orvalink {

// Sums the wire counters but overwrites the error status and index, so the order of calls decides
// which pair remains; a null reply leaves the earlier pair standing.
void ExchangeTally::Add(const snmp_client::ExchangeCounts& counts, const snmp_client::Pdu* reply) {
  requests += counts.requests;
  repliesUsed += counts.used;
  repliesMalformed += counts.malformed;
  repliesWrongId += counts.wrongRequestId;
  repliesWrongObjects += counts.wrongObjects;
  if (reply != nullptr) {
    errorStatus = reply->get_error_status();
    errorIndex = reply->get_error_index();
  }
}

ExchangeTally& ExchangeTally::operator+=(const ExchangeTally& other) {
  requests += other.requests;
  repliesUsed += other.repliesUsed;
  repliesMalformed += other.repliesMalformed;
  repliesWrongId += other.repliesWrongId;
  repliesWrongObjects += other.repliesWrongObjects;
  // Without this test, adding a tally whose requests all timed out would overwrite an earlier
  // error with 0 and 0.
  if (other.repliesUsed > 0) {
    errorStatus = other.errorStatus;
    errorIndex = other.errorIndex;
  }
  return *this;
}

}  // namespace orvalink
