// WireProxy, a UDP relay between SNMP clients and one agent that plays a bad
// network: it delays every datagram, and loses, duplicates, holds back past
// the client's timeout or reorders a chosen share of the replies, drawn from a
// seeded generator so that a failing run can be repeated. It listens on
// 127.0.0.1 and a free port; a client talks to address() as if it were the
// agent.
//
// Replies go back to the client whose request carried their request id (the
// latest client for one that does not decode), so several sessions may
// share one proxy. Two threads of its own relay the two directions; the
// counters may be read from any thread.
//
//   agents::WireFaults faults;
//   faults.dropPercent = 30;
//   agents::WireProxy proxy(agent.address(), faults);
//   settings.address = proxy.address();
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "snmp_client/address.h"

namespace snmp_client::transport {
class UdpSocket;
}

namespace agents {

// What the proxy does to the datagrams it relays: a delay both ways, and
// faults on the replies. Each share is a percent, drawn for each reply on
// its own.
struct WireFaults {
  // Replies lost.
  int dropPercent = 0;
  // Replies sent twice.
  int duplicatePercent = 0;
  // Replies held back |lateBy| before they go.
  int latePercent = 0;
  // Replies held back until the next reply has gone (or |lateBy| passed).
  int reorderPercent = 0;
  // Every datagram waits this long, each way.
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds lateBy{100};
  uint32_t seed = 1;
  // Called on every reply before it goes (to corrupt chosen octets); from
  // the proxy's own thread.
  std::function<void(std::vector<uint8_t>& reply)> alterReply;
};

class WireProxy {
 public:
  // Relays to |upstream| ("127.0.0.1:<port>").
  WireProxy(const std::string& upstream, const WireFaults& faults);
  ~WireProxy();
  WireProxy(const WireProxy&) = delete;
  WireProxy& operator=(const WireProxy&) = delete;

  // False when a socket could not be opened or |upstream| is no address.
  bool running() const { return running_; }
  // "127.0.0.1:<port>", as GenAddress takes it.
  std::string address() const;

  // Datagrams so far: requests relayed, replies relayed (each copy once),
  // and replies lost.
  int requests() const { return requests_.load(); }
  int replies() const { return replies_.load(); }
  int dropped() const { return dropped_.load(); }

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    snmp_client::GenAddress to;
    std::vector<uint8_t> bytes;
    bool heldForNext;  // reordered: goes once another reply went
  };
  // One direction: a socket it reads, the socket it sends from, its queue.
  struct Lane {
    snmp_client::transport::UdpSocket* in = nullptr;
    snmp_client::transport::UdpSocket* out = nullptr;
    std::vector<Pending> pending;
  };

  void Relay(Lane& lane, bool towardAgent);
  // Decides the fate of one datagram and queues what is to go.
  void Route(Lane& lane, bool towardAgent, const snmp_client::GenAddress& from,
             std::vector<uint8_t> bytes);
  bool Draw(int percent);
  static void SendDue(Lane& lane);

  WireFaults faults_;
  snmp_client::GenAddress upstream_;
  std::unique_ptr<snmp_client::transport::UdpSocket> front_;  // what clients talk to
  std::unique_ptr<snmp_client::transport::UdpSocket> back_;   // what talks to the agent
  bool running_ = false;

  std::mutex mutex_;  // guards the generator and the clients
  std::mt19937 random_;
  std::map<int32_t, snmp_client::GenAddress> clients_;  // by request id
  snmp_client::GenAddress lastClient_;

  Lane toAgent_;
  Lane toClient_;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> replies_{0};
  std::atomic<int> dropped_{0};
  std::thread forward_;
  std::thread backward_;
};

}  // namespace agents
