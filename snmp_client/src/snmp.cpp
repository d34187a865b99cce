// Snmp: one session, one socket, synchronous exchanges with tries; replies
// matched by source and request id and held to what was asked. Runs on the
// callers' threads.
//
// Exchanges of several threads overlap. Each registers itself with the
// session, then sends its tries from its own thread and waits. One waiting
// thread at a time, the reader, waits at the socket: every datagram it
// receives is handed, under the session's lock, to the exchange whose
// request id it carries, and the waiting threads are woken. When the
// reader's own exchange is answered or its try ends, it lets go of the
// socket and another waiting thread takes its place. So no thread is made,
// and a reply never waits for another exchange to end.
#include "snmp_client/snmp.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "ber.h"
#include "transport.h"

namespace snmp_client {

namespace {

using Clock = std::chrono::steady_clock;

// The largest UDP payload over IPv4 or IPv6 without jumbograms.
constexpr size_t kMaxDatagram = 65535;
// The longest wait per try, in hundredths of a second (about 248 days).
constexpr unsigned long kMaxTimeout = 0x7FFFFFFF;

// One datagram the reader received, decoded outside the session's lock.
struct Datagram {
  GenAddress from;
  bool ignore = false;   // nothing to hand over (an ICMP report on Windows)
  bool decoded = false;  // |message| holds it
  ber::Message message;
};

enum class Fit { kAnswer, kMalformed, kWrongObjects };

}  // namespace

// One call's exchange while it runs; lives on the caller's stack and is
// listed with the session from its first try to its end. Its fields after
// |request| change under the session's lock only.
struct Snmp::Exchange {
  GenAddress to;
  int32_t version = 0;
  const Pdu* request = nullptr;  // type and bindings as sent
  size_t mostBindings = 0;       // what a GetBulk Response may carry
  std::vector<int32_t> ids;      // the request ids of its tries so far
  bool answered = false;
  Pdu answer;
  ExchangeCounts counts;
};

struct Snmp::Session {
  explicit Session(std::unique_ptr<transport::Transport> t) : transport(std::move(t)) {
    std::random_device seed;
    random.seed((static_cast<uint64_t>(seed()) << 32) ^ seed());
  }

  // A fresh request id: positive, random, so that a reply cannot be matched
  // to an exchange by guessing the next number, and of no waiting exchange.
  // REQUIRES: mutex held.
  int32_t NextRequestId() {
    std::uniform_int_distribution<int32_t> pick(1, INT32_MAX);
    for (;;) {
      int32_t id = pick(random);
      if (Owner(id) == nullptr) return id;
    }
  }

  // The waiting exchange one of whose tries carried |id|, or null.
  // REQUIRES: mutex held.
  Exchange* Owner(int32_t id) const {
    for (Exchange* exchange : waiting) {
      if (std::find(exchange->ids.begin(), exchange->ids.end(), id) != exchange->ids.end()) {
        return exchange;
      }
    }
    return nullptr;
  }

  void Hand(Datagram& datagram);

  const std::unique_ptr<transport::Transport> transport;
  std::mutex mutex;                 // guards everything below but the buffer
  std::condition_variable changed;  // an exchange was answered, or the reader let go
  std::vector<Exchange*> waiting;
  bool reading = false;  // a thread waits at the transport
  std::mt19937 random;
  std::vector<uint8_t> receiveBuffer = std::vector<uint8_t>(kMaxDatagram);  // the reader's
};

namespace {

// The most bindings a GetBulk Response may carry (RFC 3416 4.2.3), counted
// wide: a large max-repetitions must not overflow.
size_t MostBulkBindings(size_t requested, int nonRepeaters, int maxRepetitions) {
  const size_t fixed = std::min(requested, static_cast<size_t>(nonRepeaters));
  return fixed + (requested - fixed) * static_cast<size_t>(maxRepetitions);
}

// Whether a Response with the exchange's request id answers its request.
// It must be a Response of the request's version; with an error status its
// error index names a binding of the request or is 0; without one it has a
// binding per requested one (RFC 3416 4.2.1, 4.2.2, 4.2.5), or for a
// GetBulkRequest at most |mostBindings| (4.2.3), and a get's name the
// requested objects in order: an agent that answers another object than
// the one asked would otherwise have its value taken for the asked one.
Fit Judge(const ber::Message& reply, int32_t version, const Pdu& request, size_t mostBindings) {
  if (reply.version != version || reply.pdu.get_type() != kPduResponse) return Fit::kMalformed;
  const int requested = request.get_vb_count();
  if (reply.pdu.get_error_status() != kErrorNoError) {
    const int index = reply.pdu.get_error_index();
    return index >= 0 && index <= requested ? Fit::kAnswer : Fit::kWrongObjects;
  }
  if (request.get_type() == kPduGetBulkRequest) {
    return static_cast<size_t>(reply.pdu.get_vb_count()) <= mostBindings ? Fit::kAnswer
                                                                         : Fit::kWrongObjects;
  }
  if (reply.pdu.get_vb_count() != requested) return Fit::kWrongObjects;
  if (request.get_type() == kPduGetRequest) {
    for (int i = 0; i < requested; ++i) {
      if (reply.pdu[i].get_oid() != request[i].get_oid()) return Fit::kWrongObjects;
    }
  }
  return Fit::kAnswer;
}

}  // namespace

// Hands |datagram| to the exchange it answers, counting it for the
// exchanges it concerns (exchange_counts.h). REQUIRES: mutex held.
void Snmp::Session::Hand(Datagram& datagram) {
  if (datagram.ignore) return;
  std::vector<Exchange*> heard;  // the unanswered exchanges with this target
  for (Exchange* exchange : waiting) {
    if (!exchange->answered && exchange->to == datagram.from) heard.push_back(exchange);
  }
  if (heard.empty()) return;  // not from an agent anyone asked
  Exchange* owner = datagram.decoded ? Owner(datagram.message.pdu.get_request_id()) : nullptr;
  if (owner == nullptr || owner->answered || !(owner->to == datagram.from)) {
    for (Exchange* exchange : heard) {
      ++exchange->counts.replies;
      ++(datagram.decoded ? exchange->counts.wrongRequestId : exchange->counts.malformed);
    }
    return;
  }
  ++owner->counts.replies;
  switch (Judge(datagram.message, owner->version, *owner->request, owner->mostBindings)) {
    case Fit::kAnswer:
      owner->answer = std::move(datagram.message.pdu);
      owner->answered = true;
      owner->counts.used = 1;
      break;
    case Fit::kMalformed: ++owner->counts.malformed; break;
    case Fit::kWrongObjects: ++owner->counts.wrongObjects; break;
  }
}

Snmp::Snmp(int& status, uint16_t localPort, bool bindIpv6)
    : Snmp(transport::UdpSocket::Open(bindIpv6, localPort)) {
  status = status_;
}

Snmp::Snmp(std::unique_ptr<transport::Transport> transport) {
  status_ = transport ? kSnmpSuccess : kSnmpSessionFailed;
  session_ = std::make_unique<Session>(std::move(transport));
}

Snmp::~Snmp() = default;

uint16_t Snmp::get_local_port() const {
  return session_->transport ? session_->transport->local_port() : 0;
}

int Snmp::get(Pdu& pdu, const CTarget& target) { return get(pdu, target, nullptr); }

int Snmp::get_next(Pdu& pdu, const CTarget& target) { return get_next(pdu, target, nullptr); }

int Snmp::set(Pdu& pdu, const CTarget& target) { return set(pdu, target, nullptr); }

int Snmp::get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions) {
  return get_bulk(pdu, target, nonRepeaters, maxRepetitions, nullptr);
}

int Snmp::get(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduGetRequest, 0, 0, counts);
}

int Snmp::get_next(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduGetNextRequest, 0, 0, counts);
}

int Snmp::set(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduSetRequest, 0, 0, counts);
}

int Snmp::get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions,
                   ExchangeCounts* counts) {
  // SNMPv1 has no GetBulkRequest (RFC 3416 4.2.3, RFC 3584 4.1.1).
  if (target.get_version() == version1 || nonRepeaters < 0 || maxRepetitions < 0) {
    if (counts != nullptr) *counts = ExchangeCounts();
    return kSnmpBadRequest;
  }
  return exchange(pdu, target, kPduGetBulkRequest, nonRepeaters, maxRepetitions, counts);
}

namespace {

enum class Read { kDatagram, kTimedOut, kFailed };

// Waits at |transport| until |deadline| for one datagram and decodes it.
// Called by the reader only, without the session's lock.
Read ReadOne(transport::Transport& transport, Clock::time_point deadline,
             std::vector<uint8_t>& buffer, Datagram& datagram) {
  auto ready = transport.Wait(deadline);
  if (ready == transport::Transport::WaitResult::kTimedOut) return Read::kTimedOut;
  if (ready == transport::Transport::WaitResult::kFailed) return Read::kFailed;
  bool truncated = false;
  long size = transport.Receive(buffer.data(), buffer.size(), datagram.from, truncated);
  if (size < 0) return Read::kFailed;
  datagram.ignore = size == 0;
  datagram.decoded = !datagram.ignore && !truncated &&
                     ber::DecodeMessage(buffer.data(), static_cast<size_t>(size),
                                        datagram.message) == ber::Error::kNone;
  return Read::kDatagram;
}

}  // namespace

int Snmp::exchange(Pdu& pdu, const CTarget& target, uint8_t type, int nonRepeaters,
                   int maxRepetitions, ExchangeCounts* counts) {
  if (counts != nullptr) *counts = ExchangeCounts();
  if (status_ != kSnmpSuccess) return status_;
  Session& session = *session_;
  const GenAddress& to = target.get_address();
  if (!to.valid() || !session.transport->CanReach(to)) return kSnmpBadAddress;
  if (pdu.get_vb_count() == 0) return kSnmpBadRequest;
  for (const Vb& vb : pdu.vbs()) {
    if (!vb.valid()) return kSnmpBadRequest;
  }
  if (target.get_version() != version1 && target.get_version() != version2c) {
    // SNMPv3 is not spoken yet.
    return kSnmpBadSecurity;
  }

  ber::Message request;
  request.version = target.get_version() == version2c ? 1 : 0;
  const OctetStr& community =
      type == kPduSetRequest ? target.get_writecommunity() : target.get_readcommunity();
  request.community = community.bytes();
  request.pdu = pdu;
  if (type != kPduSetRequest) {
    // A get or get-next names objects only: its values are NULL (RFC 3416
    // 4.2.1), whatever the bindings held, such as the previous answer of a walk.
    for (Vb& vb : request.pdu.vbs()) vb.set_null();
  }
  request.pdu.set_type(type);
  // A GetBulkRequest carries its two counts where other PDUs carry the error
  // status and index (RFC 3416 3).
  request.pdu.set_error_status(nonRepeaters);
  request.pdu.set_error_index(maxRepetitions);

  Exchange exchange;
  exchange.to = to;
  exchange.version = request.version;
  exchange.request = &request.pdu;
  exchange.mostBindings = MostBulkBindings(request.pdu.vbs().size(), nonRepeaters, maxRepetitions);

  // Hundredths of a second; bounded so that the deadline cannot overflow.
  const unsigned long hundredths = std::min<unsigned long>(target.get_timeout(), kMaxTimeout);
  const auto wait = std::chrono::milliseconds(static_cast<int64_t>(hundredths) * 10);
  // Counted wide: the largest retry count must not overflow.
  const int64_t tries = 1 + static_cast<int64_t>(target.get_retry());
  ber::Bytes bytes;
  int status = kSnmpTimeout;

  std::unique_lock<std::mutex> lock(session.mutex);
  session.waiting.push_back(&exchange);
  for (int64_t attempt = 0; attempt < tries && status == kSnmpTimeout; ++attempt) {
    if (exchange.answered) {  // late, to an earlier try, while this one was sent
      status = kSnmpSuccess;
      break;
    }
    // The id is the exchange's before the request leaves, so that whoever
    // reads its reply finds it.
    const int32_t id = session.NextRequestId();
    exchange.ids.push_back(id);
    lock.unlock();
    request.pdu.set_request_id(id);
    bytes.clear();
    int sent = kSnmpSuccess;
    if (ber::EncodeMessage(request, bytes) != ber::Error::kNone || bytes.size() > kMaxDatagram) {
      sent = kSnmpBadRequest;
    } else {
      sent = session.transport->SendTo(to, bytes.data(), bytes.size());
    }
    lock.lock();
    if (sent != kSnmpSuccess) {
      status = sent;
      break;
    }
    ++exchange.counts.requests;

    const auto deadline = Clock::now() + wait;
    for (;;) {
      if (exchange.answered) {
        status = kSnmpSuccess;
        break;
      }
      if (Clock::now() >= deadline) break;
      if (session.reading) {
        session.changed.wait_until(lock, deadline);
        continue;
      }
      session.reading = true;
      lock.unlock();
      Datagram datagram;
      Read read = ReadOne(*session.transport, deadline, session.receiveBuffer, datagram);
      lock.lock();
      session.reading = false;
      if (read == Read::kDatagram) session.Hand(datagram);
      session.changed.notify_all();
      if (read == Read::kFailed && !exchange.answered) {
        status = kSnmpReceiveFailed;
        break;
      }
      if (read == Read::kTimedOut && !exchange.answered) break;
    }
  }
  session.waiting.erase(std::find(session.waiting.begin(), session.waiting.end(), &exchange));
  lock.unlock();

  if (counts != nullptr) *counts = exchange.counts;
  if (status == kSnmpSuccess) {
    pdu = std::move(exchange.answer);
  } else if (status == kSnmpTimeout && exchange.counts.malformed > 0) {
    status = kSnmpMalformedReply;
  }
  return status;
}

const char* Snmp::error_msg(int status) {
  switch (status) {
    case kSnmpSuccess: return "success";
    case kSnmpTimeout: return "timeout";
    case kSnmpSendFailed: return "send failed";
    case kSnmpBadAddress: return "bad address";
    case kSnmpMalformedReply: return "malformed reply";
    case kSnmpSessionFailed: return "session failed";
    case kSnmpBadRequest: return "bad request";
    case kSnmpReceiveFailed: return "receive failed";
    case kSnmpWrongType: return "wrong type";
    case kSnmpValueTruncated: return "value truncated";
    case kSnmpUnknownUser: return "unknown user";
    case kSnmpUnsupportedSecurityLevel: return "unsupported security level";
    case kSnmpAuthenticationFailed: return "authentication failed";
    case kSnmpPrivacyFailed: return "privacy failed";
    case kSnmpUnknownEngineId: return "unknown engine ID";
    case kSnmpNotInTimeWindow: return "not in time window";
    case kSnmpBadSecurity: return "bad security parameters";
    case kSnmpCryptoFailed: return "cryptography failed";
    default: return "unknown status";
  }
}

}  // namespace snmp_client
