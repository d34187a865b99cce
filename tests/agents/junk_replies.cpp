/*
 * Turns a request into replies that a client has to drop: a fixed table pairs the maker of each
 * reply with the reason for the drop, and AnswerWith wraps one entry as an agent's script.
 */
#include "agents/junk_replies.h"

#include "snmp_client/octet_str.h"
#include "snmp_client/oid.h"
#include "snmp_client/pdu.h"

namespace agents {

const std::vector<JunkReply>& JunkReplies() {
  using Request = FaultAgent::Request;
  using Dropped = JunkReply::Dropped;
  static const std::vector<JunkReply> kReplies = {
      {"the request sent back", [](const Request& r) { return FaultAgent::Encode(r.message); },
       Dropped::kMalformed},
      {"an SNMPv1 Trap", [](const Request& r) { return FaultAgent::TrapV1(r); },
       Dropped::kMalformed},
      {"an empty binding list", [](const Request& r) { return FaultAgent::Respond(r, {}); },
       Dropped::kWrongObjects},
      {"a doubled binding list",
       [](const Request& r) {
         // The range added comes from the request, not from this copy, since a vector may not
         // insert a range of its own. Bindings A, B go out as A, B, A, B.
         std::vector<snmp_client::Vb> vbs = r.message.pdu.vbs();
         vbs.insert(vbs.end(), r.message.pdu.vbs().begin(), r.message.pdu.vbs().end());
         return FaultAgent::Respond(r, vbs);
       },
       Dropped::kWrongObjects},
      {"sysContact.0 for every object asked",
       [](const Request& r) {
         std::vector<snmp_client::Vb> vbs = r.message.pdu.vbs();
         for (snmp_client::Vb& vb : vbs) {
           vb.set_oid(snmp_client::Oid("1.3.6.1.2.1.1.4.0"));
           vb.set_value(snmp_client::OctetStr(kJunkValueText));
         }
         return FaultAgent::Respond(r, vbs);
       },
       Dropped::kWrongObjects},
      {"another request's id",
       [](const Request& r) {
         snmp_client::ber::Message m = r.message;
         m.pdu.set_type(snmp_client::kPduResponse);
         // XOR with a nonzero constant gives a different id whatever the request's was: 1 becomes
         // 0x5A5B.
         m.pdu.set_request_id(r.message.pdu.get_request_id() ^ 0x5A5A);
         return FaultAgent::Encode(m);
       },
       Dropped::kWrongRequestId},
  };
  return kReplies;
}

FaultAgent::Script AnswerWith(const JunkReply& junk) {
  // Holds junk by reference; an entry of JunkReplies() lives long enough, as its vector is static.
  return [&junk](const FaultAgent::Request& request, FaultAgent::Replier& reply) {
    if (request.decoded) reply.Send(junk.make(request));
  };
}

}  // namespace agents
