/*
 * Relays UDP datagrams between SNMP clients and one agent, and drops, alters, delays, reorders or
 * duplicates the replies on the way. Two threads run the same loop, one for each direction, with a
 * lane that holds the sockets and the datagrams waiting to go. Route decides where a datagram goes
 * and when, and SendDue sends what has come due. The request direction records who sent which
 * request id, and the reply direction looks the client up there; that table and the random
 * generator are guarded by one mutex.
 */
#include "agents/wire_proxy.h"

#include <algorithm>

#include "ber.h"
#include "transport.h"

namespace agents {

using snmp_client::GenAddress;
using snmp_client::transport::UdpSocket;
using Clock = std::chrono::steady_clock;

namespace {

// The request id of an SNMP message, when it decodes.
bool RequestId(const std::vector<uint8_t>& bytes, int32_t* id) {
  snmp_client::ber::Message message;
  if (snmp_client::ber::DecodeMessage(bytes.data(), bytes.size(), message) !=
      snmp_client::ber::Error::kNone) {
    return false;
  }
  *id = message.pdu.get_request_id();
  return true;
}

// How many request ids the proxy remembers; older ones are forgotten.
constexpr size_t kMaxClients = 4096;

}  // namespace

WireProxy::WireProxy(const std::string& upstream, const WireFaults& faults)
    : faults_(faults), upstream_(upstream.c_str()), random_(faults.seed) {
  front_ = UdpSocket::Open(false, 0, true);
  back_ = UdpSocket::Open(false, 0, true);
  // Returning here leaves running_ false and no thread started, which the destructor's joinable
  // checks allow for.
  if (!front_ || !back_ || !upstream_.valid()) return;
  toAgent_.in = front_.get();
  toAgent_.out = back_.get();
  toClient_.in = back_.get();
  toClient_.out = front_.get();
  running_ = true;
  // The lanes are filled in before the threads that use them start.
  forward_ = std::thread([this] { Relay(toAgent_, true); });
  backward_ = std::thread([this] { Relay(toClient_, false); });
}

WireProxy::~WireProxy() {
  // Both loops look at stop_ about every 2 ms, so the joins are short; datagrams still pending are
  // not sent.
  stop_ = true;
  if (forward_.joinable()) forward_.join();
  if (backward_.joinable()) backward_.join();
}

std::string WireProxy::address() const {
  return "127.0.0.1:" + std::to_string(front_ ? front_->local_port() : 0);
}

// Draws 0 to 99, so 25 is met by 0 to 24 and 100 by every draw. A percentage of 0 returns before
// drawing and leaves the seeded sequence as it was. It takes mutex_, so a caller must not hold it.
bool WireProxy::Draw(int percent) {
  if (percent <= 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return std::uniform_int_distribution<int>(0, 99)(random_) < percent;
}

void WireProxy::Route(Lane& lane, bool towardAgent, const GenAddress& from,
                      std::vector<uint8_t> bytes) {
  int32_t id = 0;
  const bool decoded = RequestId(bytes, &id);
  GenAddress to = upstream_;
  if (towardAgent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (decoded) {
      // At 4096 ids the whole table is emptied; a reply to a forgotten request then goes to the
      // client that asked last.
      if (clients_.size() >= kMaxClients) clients_.clear();
      clients_[id] = from;
    }
    lastClient_ = from;
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    auto client = decoded ? clients_.find(id) : clients_.end();
    to = client != clients_.end() ? client->second : lastClient_;
  }
  // The delay applies in each direction, so a delay of 20 ms adds about 40 ms to a round trip.
  const auto due = Clock::now() + faults_.delay;
  if (towardAgent) {
    ++requests_;
    lane.pending.push_back({due, to, std::move(bytes), false});
    return;
  }
  // The faults are tried in turn and the first of drop, late or reorder ends the matter, so a late
  // reply is neither reordered nor duplicated. Their order also fixes how the random numbers are
  // used up for a given seed.
  if (Draw(faults_.dropPercent)) {
    ++dropped_;
    return;
  }
  if (faults_.alterReply) faults_.alterReply(bytes);
  if (Draw(faults_.latePercent)) {
    lane.pending.push_back({due + faults_.lateBy, to, std::move(bytes), false});
    ++replies_;
    return;
  }
  if (Draw(faults_.reorderPercent)) {
    // Held until another reply goes out, with the due time as a limit in case none does.
    lane.pending.push_back({due + faults_.lateBy, to, std::move(bytes), true});
    ++replies_;
    return;
  }
  if (Draw(faults_.duplicatePercent)) {
    // This one copies the bytes, since the push below moves them away.
    lane.pending.push_back({due, to, bytes, false});
    ++replies_;
  }
  lane.pending.push_back({due, to, std::move(bytes), false});
  ++replies_;
}

void WireProxy::SendDue(Lane& lane) {
  const auto now = Clock::now();
  // In due order; a reply held for the next one goes right after any other.
  std::stable_sort(lane.pending.begin(), lane.pending.end(),
                   [](const Pending& a, const Pending& b) { return a.due < b.due; });
  bool anotherWent = false;
  std::vector<Pending> kept;
  for (Pending& p : lane.pending) {
    if (p.due <= now && !p.heldForNext) {
      lane.out->SendTo(p.to, p.bytes.data(), p.bytes.size());
      anotherWent = true;
    } else {
      kept.push_back(std::move(p));
    }
  }
  lane.pending.clear();
  for (Pending& p : kept) {
    // A reply held until 50 ms goes out right after another sent at 10 ms; with no other, it goes
    // once its 50 ms are over.
    if (p.heldForNext && (anotherWent || p.due <= now)) {
      lane.out->SendTo(p.to, p.bytes.data(), p.bytes.size());
    } else {
      lane.pending.push_back(std::move(p));
    }
  }
}

void WireProxy::Relay(Lane& lane, bool towardAgent) {
  std::vector<uint8_t> buffer(65535);
  while (!stop_) {
    SendDue(lane);
    // Wake at the next datagram due, and at least every 2 ms to see stop_.
    auto deadline = Clock::now() + std::chrono::milliseconds(2);
    for (const Pending& p : lane.pending) {
      // Held replies do not shorten the wait; their limit is checked at the next wake.
      if (!p.heldForNext) deadline = std::min(deadline, p.due);
    }
    if (lane.in->Wait(deadline) != UdpSocket::WaitResult::kReadable) continue;
    GenAddress from;
    bool truncated = false;
    long size = lane.in->Receive(buffer.data(), buffer.size(), from, truncated);
    if (size <= 0) continue;
    if (!towardAgent && !(from == upstream_)) continue;  // only the agent answers
    Route(lane, towardAgent, from, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size));
  }
}

}  // namespace agents
