/*
 * Serves scripted replies over UDP from one thread, which records each datagram, passes it to the
 * script and sends what the script queued. A Replier does not touch a socket: it adds to pending_,
 * and SendDue sends from there at the start of a later turn of Run. mutex_ guards pending_ and
 * requests_, which the test's thread may read while the agent runs; the flags and the counter are
 * atomics.
 */
#include "agents/fault_agent.h"

#include <algorithm>

#include "transport.h"

namespace agents {

using snmp_client::GenAddress;
using snmp_client::transport::UdpSocket;

void FaultAgent::Replier::SendAfter(std::chrono::milliseconds delay, Bytes bytes) {
  // Queues a copy of the address, because to_ refers to a local of Run that is gone by the time a
  // delayed reply leaves.
  agent_.Queue({std::chrono::steady_clock::now() + delay, to_, std::move(bytes), false});
}

void FaultAgent::Replier::SendFromOtherPort(Bytes bytes) {
  agent_.Queue({std::chrono::steady_clock::now(), to_, std::move(bytes), true});
}

FaultAgent::FaultAgent(Script script) : script_(std::move(script)) {
  socket_ = UdpSocket::Open(false, 0, true);
  other_socket_ = UdpSocket::Open(false, 0, true);
  if (!socket_ || !other_socket_) {
    // running() looks only at socket_, so it is cleared even when just the second socket failed.
    // No thread starts then, and address() keeps port 0.
    socket_.reset();
    return;
  }
  port_ = socket_->local_port();
  // Started last, since Run uses both sockets at once.
  thread_ = std::thread([this] { Run(); });
}

FaultAgent::~FaultAgent() {
  // Run sees the flag within about 10 ms unless a script is still busy. Replies not yet due are
  // dropped.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

std::string FaultAgent::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FaultAgent::CatchUp() const {
  if (!socket_) return;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // takingIn_ is set before the thread's Receive empties the socket, so a
  // datagram is always seen at the socket or being taken in until counted.
  while (takingIn_.load() ||
         socket_->Wait(std::chrono::steady_clock::now()) == UdpSocket::WaitResult::kReadable) {
    // Bounds the wait when datagrams keep arriving or the script holds up the thread.
    if (std::chrono::steady_clock::now() >= limit) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int FaultAgent::requests_received() const {
  // A counted request may still be with the script, so its reply need not have been queued yet.
  CatchUp();
  return received_.load();
}

std::vector<FaultAgent::Request> FaultAgent::requests() const {
  CatchUp();
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void FaultAgent::Queue(Pending pending) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(pending));
}

void FaultAgent::SendDue() {
  std::vector<Pending> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Moves the due replies to the back and keeps the order of both groups. With A due in 50 ms
    // and B and C due now, the queue A, B, C splits into A and B, C; B leaves before C.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [&](const Pending& p) { return p.due > now; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(pending_.end()));
    pending_.erase(split, pending_.end());
  }
  // Sent after the lock is released, so a send does not hold up Queue or requests().
  for (const Pending& p : due) {
    UdpSocket& from = p.otherPort ? *other_socket_ : *socket_;
    from.SendTo(p.to, p.bytes.data(), p.bytes.size());
  }
}

void FaultAgent::Run() {
  // No UDP datagram is larger, as its length field has 16 bits.
  std::vector<uint8_t> buffer(65535);
  while (!stop_) {
    SendDue();
    // Wake at least every 10 ms to send what fell due and to see stop_.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
    if (socket_->Wait(deadline) != UdpSocket::WaitResult::kReadable) continue;
    GenAddress from;
    bool truncated = false;
    takingIn_ = true;
    long size = socket_->Receive(buffer.data(), buffer.size(), from, truncated);
    // Empty datagrams and failed receives are neither recorded nor counted.
    if (size <= 0) {
      takingIn_ = false;
      continue;
    }
    Request request;
    request.bytes.assign(buffer.begin(), buffer.begin() + size);
    request.decoded =
        snmp_client::ber::DecodeMessage(request.bytes.data(), request.bytes.size(),
                                        request.message) == snmp_client::ber::Error::kNone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Equals the request's position in requests_. Datagrams that do not decode take an index
      // too.
      request.index = static_cast<int>(requests_.size());
      requests_.push_back(request);
    }
    ++received_;
    // Cleared only after counting, or CatchUp could return one short, and before the script runs,
    // so that a script reading the count does not wait for its own request.
    takingIn_ = false;
    Replier replier(*this, from);
    if (script_) script_(request, replier);
  }
}

FaultAgent::Bytes FaultAgent::Respond(const Request& request,
                                      const std::vector<snmp_client::Vb>& vbs, int errorStatus,
                                      int errorIndex) {
  snmp_client::ber::Message reply;
  reply.version = request.message.version;
  reply.community = request.message.community;
  reply.pdu.set_type(snmp_client::kPduResponse);
  reply.pdu.set_request_id(request.message.pdu.get_request_id());
  reply.pdu.set_error_status(errorStatus);
  reply.pdu.set_error_index(errorIndex);
  reply.pdu.vbs() = vbs;
  return Encode(reply);
}

FaultAgent::Bytes FaultAgent::Echo(const Request& request, int errorStatus, int errorIndex) {
  // The bindings are encoded again from the decoded message, not copied from the request's bytes.
  return Respond(request, request.message.pdu.vbs(), errorStatus, errorIndex);
}

FaultAgent::Bytes FaultAgent::TrapV1(const Request& request) {
  namespace ber = snmp_client::ber;
  // The codec writes no Trap-PDU: its bytes as they stand, time-stamp 0.
  const Bytes pdu = {0xA4, 0x18, 0x06, 0x05, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x40, 0x04, 0x7F, 0x00,
                     0x00, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x43, 0x01, 0x00, 0x30, 0x00};
  Bytes body;
  // Version 0 is SNMPv1, whatever version the request had.
  ber::EncodeInteger(0, body);
  ber::EncodeOctets(request.message.community.data(), request.message.community.size(), body);
  body.insert(body.end(), pdu.begin(), pdu.end());
  Bytes out;
  // The header holds the body's length, so the body has to be complete first.
  ber::EncodeHeader(ber::kTagSequence, body.size(), out);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

FaultAgent::Bytes FaultAgent::Encode(const snmp_client::ber::Message& message) {
  Bytes out;
  snmp_client::ber::EncodeMessage(message, out);
  return out;
}

}  // namespace agents
