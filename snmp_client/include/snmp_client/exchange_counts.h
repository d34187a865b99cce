// ExchangeCounts: what one get, get-next or set saw on the wire, for a
// caller that wants to tell a silent device from one whose answers could not
// be used. Filled by the Snmp call that was handed it; a plain value.
//
// A datagram counts for an exchange when it comes from the exchange's
// target. One that names no exchange by its request id (or cannot be
// decoded, so names none) counts for every exchange then waiting on that
// target; one that carries the request id of an exchange counts for that
// exchange only.
#pragma once

namespace snmp_client {

struct ExchangeCounts {
  // Requests sent: the first try and each resend.
  int requests = 0;
  // Datagrams from the target, whether or not they could be used.
  int replies = 0;
  // 1 when a reply was taken as the answer, else 0.
  int used = 0;
  // Replies that could not be decoded, were cut by the receive buffer, or
  // are no Response of the request's version (an echoed request, a Trap).
  int malformed = 0;
  // Replies whose request id is of none of the exchange's tries: a late
  // answer to an earlier exchange, or a forged one.
  int wrongRequestId = 0;
  // Replies with the exchange's request id whose bindings do not answer the
  // request: another number of bindings, a get answered with other objects,
  // an error index that names no binding.
  int wrongObjects = 0;
  // SNMPv3 replies that failed the User-based Security Model's checks and
  // were dropped: a wrong digest, undecryptable, from another engine, out of
  // the time window, another message ID, or a security level below the
  // request's. (A Report that refuses the request is used, not counted here.)
  int insecure = 0;
  // Of |requests|, those SNMPv3 sent to learn about the agent rather than
  // to ask it: engine discovery, again after a notInTimeWindow report, and
  // after an authPriv request the agent left unanswered, the one
  // authenticated request without privacy that tells a refused privacy key
  // from a silent agent.
  int discovery = 0;

  // Replies that came and could not be used.
  int unusable() const { return malformed + wrongRequestId + wrongObjects + insecure; }
};

}  // namespace snmp_client
