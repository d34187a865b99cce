// ExchangeTally: what the exchanges of one element's operation saw on the
// wire, for a host that asks (IDSE_ELEMENT_INFO's get_ElementExchange): the
// requests sent, each resend counted, the replies used and those dropped by
// why, and the error status and index of the last reply used. The SNMP
// client counts each exchange (snmp_client/exchange_counts.h); an operation
// adds those of each request it sent for the element. A request that
// carried the bindings of several elements counts for each of them, and
// once in the tally of the operation as a whole. A plain value.
#pragma once

#include <cstdint>

namespace snmp_client {
struct ExchangeCounts;
class Pdu;
}  // namespace snmp_client

namespace orvalink {

struct ExchangeTally {
  int32_t requests = 0;
  int32_t repliesUsed = 0;
  int32_t repliesMalformed = 0;
  int32_t repliesWrongId = 0;
  int32_t repliesWrongObjects = 0;
  // Of the last reply used: 0 and 0 for one without an error status.
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;

  // Adds one exchange; reply is the Response it used, or null when it used
  // none.
  void Add(const snmp_client::ExchangeCounts& counts, const snmp_client::Pdu* reply);
  // Adds another tally's counts; its error status and index become this
  // one's when it used a reply.
  ExchangeTally& operator+=(const ExchangeTally& other);
};

}  // namespace orvalink
