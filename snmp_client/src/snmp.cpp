// Snmp: one session, one socket, synchronous exchanges with tries and
// replies matched by source and request id. Runs on the caller's thread;
// the session's mutex keeps exchanges from two threads apart.
#include "snmp_client/snmp.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "ber.h"
#include "transport.h"

namespace snmp_client {

// The largest UDP payload over IPv4 or IPv6 without jumbograms.
static constexpr size_t kMaxDatagram = 65535;
// The longest wait per try, in hundredths of a second (about 248 days).
static constexpr unsigned long kMaxTimeout = 0x7FFFFFFF;

struct Snmp::Session {
  std::unique_ptr<transport::UdpSocket> socket;
  std::mt19937 random;
  std::vector<uint8_t> receiveBuffer;
  ber::Bytes sendBuffer;

  // A fresh request id: positive, random, so that a reply cannot be matched
  // to an exchange by guessing the next number.
  int32_t NextRequestId() {
    std::uniform_int_distribution<int32_t> pick(1, INT32_MAX);
    return pick(random);
  }
};

Snmp::Snmp(int& status, uint16_t localPort, bool bindIpv6) {
  session_ = std::make_unique<Session>();
  session_->socket = transport::UdpSocket::Open(bindIpv6, localPort);
  std::random_device seed;
  session_->random.seed((static_cast<uint64_t>(seed()) << 32) ^ seed());
  status_ = session_->socket ? kSnmpSuccess : kSnmpSessionFailed;
  status = status_;
}

Snmp::~Snmp() = default;

uint16_t Snmp::get_local_port() const {
  return session_->socket ? session_->socket->local_port() : 0;
}

int Snmp::get(Pdu& pdu, const CTarget& target) { return exchange(pdu, target, kPduGetRequest); }

int Snmp::get_next(Pdu& pdu, const CTarget& target) {
  return exchange(pdu, target, kPduGetNextRequest);
}

int Snmp::set(Pdu& pdu, const CTarget& target) { return exchange(pdu, target, kPduSetRequest); }

int Snmp::get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions) {
  // SNMPv1 has no GetBulkRequest (RFC 3416 4.2.3, RFC 3584 4.1.1).
  if (target.get_version() != version2c || nonRepeaters < 0 || maxRepetitions < 0) {
    return kSnmpBadRequest;
  }
  return exchange(pdu, target, kPduGetBulkRequest, nonRepeaters, maxRepetitions);
}

// The most bindings a GetBulk Response may carry (RFC 3416 4.2.3), counted
// wide: a large max-repetitions must not overflow.
static size_t MostBulkBindings(size_t requested, int nonRepeaters, int maxRepetitions) {
  const size_t fixed = std::min(requested, static_cast<size_t>(nonRepeaters));
  return fixed + (requested - fixed) * static_cast<size_t>(maxRepetitions);
}

// A Response is usable when it answers the request's shape: without an error
// status it carries one binding per requested one (RFC 3416 4.2.1, 4.2.2,
// 4.2.5), or for a GetBulkRequest at most |most| (4.2.3).
static bool ResponseFits(const ber::Message& reply, int32_t version, uint8_t type,
                         size_t requested, size_t most) {
  if (reply.version != version || reply.pdu.get_type() != kPduResponse) return false;
  if (reply.pdu.get_error_status() != kErrorNoError) return true;
  const auto count = static_cast<size_t>(reply.pdu.get_vb_count());
  return type == kPduGetBulkRequest ? count <= most : count == requested;
}

int Snmp::exchange(Pdu& pdu, const CTarget& target, uint8_t type, int nonRepeaters,
                   int maxRepetitions) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status_ != kSnmpSuccess) return status_;
  transport::UdpSocket& socket = *session_->socket;
  const GenAddress& to = target.get_address();
  if (!to.valid() || !socket.CanReach(to)) return kSnmpBadAddress;
  if (pdu.get_vb_count() == 0) return kSnmpBadRequest;
  for (const Vb& vb : pdu.vbs()) {
    if (!vb.valid()) return kSnmpBadRequest;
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
  const size_t mostBindings =
      MostBulkBindings(request.pdu.vbs().size(), nonRepeaters, maxRepetitions);

  // Hundredths of a second; bounded so that the deadline cannot overflow.
  const unsigned long hundredths = std::min<unsigned long>(target.get_timeout(), kMaxTimeout);
  const auto wait = std::chrono::milliseconds(static_cast<int64_t>(hundredths) * 10);
  // Counted wide: the largest retry count must not overflow.
  const int64_t tries = 1 + static_cast<int64_t>(target.get_retry());
  std::vector<int32_t> ids;
  std::vector<uint8_t>& buffer = session_->receiveBuffer;
  if (buffer.size() != kMaxDatagram) buffer.resize(kMaxDatagram);
  bool sawMalformed = false;

  for (int64_t attempt = 0; attempt < tries; ++attempt) {
    int32_t id = session_->NextRequestId();
    while (std::find(ids.begin(), ids.end(), id) != ids.end()) id = session_->NextRequestId();
    ids.push_back(id);
    request.pdu.set_request_id(id);
    session_->sendBuffer.clear();
    if (ber::EncodeMessage(request, session_->sendBuffer) != ber::Error::kNone) {
      return kSnmpBadRequest;
    }
    if (session_->sendBuffer.size() > kMaxDatagram) return kSnmpBadRequest;
    int sent = socket.SendTo(to, session_->sendBuffer.data(), session_->sendBuffer.size());
    if (sent != kSnmpSuccess) return sent;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      auto ready = socket.Wait(deadline);
      if (ready == transport::UdpSocket::WaitResult::kTimedOut) break;
      if (ready == transport::UdpSocket::WaitResult::kFailed) return kSnmpReceiveFailed;
      GenAddress from;
      bool truncated = false;
      long size = socket.Receive(buffer.data(), buffer.size(), from, truncated);
      if (size < 0) return kSnmpReceiveFailed;
      if (size == 0 || !(from == to)) continue;  // not from the agent we asked
      ber::Message reply;
      if (truncated ||
          ber::DecodeMessage(buffer.data(), static_cast<size_t>(size), reply) != ber::Error::kNone) {
        sawMalformed = true;
        continue;
      }
      if (std::find(ids.begin(), ids.end(), reply.pdu.get_request_id()) == ids.end()) {
        continue;  // a stale or foreign reply
      }
      if (!ResponseFits(reply, request.version, type, request.pdu.vbs().size(), mostBindings)) {
        sawMalformed = true;
        continue;
      }
      pdu = std::move(reply.pdu);
      return kSnmpSuccess;
    }
  }
  return sawMalformed ? kSnmpMalformedReply : kSnmpTimeout;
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
    default: return "unknown status";
  }
}

}  // namespace snmp_client
