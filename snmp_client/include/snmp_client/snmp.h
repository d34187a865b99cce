// Snmp, one SNMP session: a UDP socket bound when the session is built and
// the synchronous get, get-next, get-bulk and set exchanges over it. Each
// exchange sends the request, waits the target's timeout for a Response, and
// sends it again up to the target's retry count. A Response is the answer
// only when it comes from the target's address and port, carries the
// request id of one of that exchange's tries, and answers what was asked: a
// get's bindings name the requested objects in order, a get-bulk's are no
// more than it allows, and an error status comes with an error index of 0
// or of one of the request's bindings. Anything else that arrives is
// dropped, and counted (exchange_counts.h).
//
// SNMPv3 (a target of version3 with its UsmSecurity, usm.h): the session
// learns each agent's engine ID, boots and time with one discovery request
// the first time it speaks to that address, and keeps them; when the agent
// answers a request with a notInTimeWindow Report, the session takes the
// agent's boots and time from that Report and sends the request once more.
// Keys are localised from the passphrases once per engine ID, protocol and
// passphrase and kept by the session, looked up by a SHA-256 digest of the
// passphrase (the passphrase itself is not kept). A reply must in addition
// carry the request's message ID, come from the agent's engine, within its
// time window, at the request's security level with a correct digest, and
// decrypt: anything else is dropped (ExchangeCounts::insecure) and the wait
// goes on; when no answer comes, a reply that failed the digest ends the
// exchange kSnmpAuthenticationFailed (a wrong passphrase or protocol, to
// an agent that signs its refusal with its own key; or a reply altered on
// the way), else one that would not decrypt kSnmpPrivacyFailed, else it
// is kSnmpTimeout. A Report that refuses the request ends the exchange with its
// named status (status.h: kSnmpUnknownUser, kSnmpUnsupportedSecurityLevel,
// kSnmpAuthenticationFailed, kSnmpPrivacyFailed, kSnmpUnknownEngineId,
// kSnmpNotInTimeWindow). A UsmSecurity whose problem() is not null gives
// kSnmpBadSecurity with nothing sent. No status, message or count ever
// holds a passphrase or a key.
//
// Thread safety: any number of threads may share one session, and their
// exchanges overlap: each sends its request at once, one waiting thread at
// a time reads the socket and hands each reply to the exchange whose
// request id it carries. Each call blocks its own caller until its exchange
// ends.
#pragma once

#include <cstdint>
#include <memory>

#include "snmp_client/address.h"
#include "snmp_client/exchange_counts.h"
#include "snmp_client/pdu.h"
#include "snmp_client/status.h"
#include "snmp_client/target.h"
#include "snmp_client/vb.h"

namespace snmp_client {

namespace transport {
class Transport;
}

class SNMP_CLIENT_API Snmp {
 public:
  // Opens and binds the session's socket on |localPort| (0: any), IPv4 or,
  // with |bindIpv6|, IPv6 that also reaches IPv4 agents. |status| becomes 0,
  // or kSnmpSessionFailed when the socket could not be opened, and then
  // every exchange fails with that status.
  Snmp(int& status, uint16_t localPort = 0, bool bindIpv6 = false);
  // A session over |transport| (the library's tests and fuzzer); a null one
  // gives a failed session, as above.
  explicit Snmp(std::unique_ptr<transport::Transport> transport);
  ~Snmp();
  Snmp(const Snmp&) = delete;
  Snmp& operator=(const Snmp&) = delete;

  // Each sends |pdu|'s bindings as a GetRequest, GetNextRequest or
  // SetRequest to |target| (read community for get and get-next, write
  // community for set; the target's version; get and get-next send NULL
  // values whatever the bindings hold) and returns 0 when a Response
  // answered it: |pdu| then holds the Response (bindings, error status and
  // index), which may carry a nonzero error status. On any failure |pdu| is
  // left as it was and a negative status from status.h is returned:
  // kSnmpTimeout when no reply could be used, also when replies with wrong
  // request ids or wrong objects came; kSnmpMalformedReply when one that
  // came could not be decoded.
  int get(Pdu& pdu, const CTarget& target);
  int get_next(Pdu& pdu, const CTarget& target);
  int set(Pdu& pdu, const CTarget& target);
  // Sends |pdu|'s bindings as a GetBulkRequest (SNMPv2c, RFC 3416 4.2.3):
  // the first |nonRepeaters| bindings are answered once, like a get-next,
  // and each of the others up to |maxRepetitions| times, each time with the
  // next object after the previous answer. Returns as get_next; the
  // Response then holds at most nonRepeaters + (n - nonRepeaters) *
  // maxRepetitions bindings (n those of |pdu|): the non-repeaters' answers,
  // then one round of the repeaters' answers in request order after
  // another. An agent may send fewer rounds, and a round cut short, to fit
  // its message size; a Response with more bindings is no answer.
  // kSnmpBadRequest, nothing sent, for an SNMPv1 target or a count that is
  // negative. SNMPv2c and SNMPv3 targets send it.
  int get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions);
  // The same, and *counts (when non-null) is set in every case.
  int get(Pdu& pdu, const CTarget& target, ExchangeCounts* counts);
  int get_next(Pdu& pdu, const CTarget& target, ExchangeCounts* counts);
  int set(Pdu& pdu, const CTarget& target, ExchangeCounts* counts);
  int get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions,
               ExchangeCounts* counts);

  // The local UDP port the socket is bound to; 0 when the session failed.
  uint16_t get_local_port() const;

  // A short name for a status of this library ("timeout", "success", ...);
  // never null.
  static const char* error_msg(int status);

 private:
  struct Session;
  struct Exchange;

  // |nonRepeaters| and |maxRepetitions| go in place of the error status and
  // index of a GetBulkRequest; 0 for every other request.
  int exchange(Pdu& pdu, const CTarget& target, uint8_t type, int nonRepeaters, int maxRepetitions,
               ExchangeCounts* counts);
  int ExchangeV3(Exchange& exchange, const CTarget& target);

  std::unique_ptr<Session> session_;
  int status_ = 0;
};

}  // namespace snmp_client
