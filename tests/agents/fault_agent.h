// FaultAgent, a scripted SNMP agent inside the test program for what real
// agents will not do: stay silent, answer late, twice, with a wrong request
// id or from another port, send truncated or malformed BER, replies too
// large, OIDs that do not increase. It listens on 127.0.0.1 and a free port
// on a thread of its own; for every datagram it receives it calls the
// test's script, on that thread, with the request (decoded when it decodes)
// and a Replier to answer through. It counts the requests it received.
//
//   agents::FaultAgent agent([](const agents::FaultAgent::Request& request,
//                               agents::FaultAgent::Replier& reply) {
//     reply.Send(agents::FaultAgent::Respond(request, {/* bindings */}));
//   });
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ber.h"
#include "snmp_client/vb.h"

namespace snmp_client::transport {
class UdpSocket;
}

namespace agents {

class FaultAgent {
 public:
  using Bytes = std::vector<uint8_t>;

  struct Request {
    int index = 0;         // 0 for the first datagram received, then 1, 2, ...
    Bytes bytes;           // the datagram as it came
    bool decoded = false;  // whether |message| holds it
    snmp_client::ber::Message message;
  };

  // How the script answers one request. Every send goes to the request's
  // source; delayed sends leave from the agent's thread when due, so the
  // script returns at once.
  class Replier {
   public:
    void Send(Bytes bytes) { SendAfter(std::chrono::milliseconds(0), std::move(bytes)); }
    void SendAfter(std::chrono::milliseconds delay, Bytes bytes);
    // From a second socket on another port of 127.0.0.1.
    void SendFromOtherPort(Bytes bytes);

   private:
    friend class FaultAgent;
    explicit Replier(FaultAgent& agent, const snmp_client::GenAddress& to)
        : agent_(agent), to_(to) {}
    FaultAgent& agent_;
    const snmp_client::GenAddress& to_;
  };

  using Script = std::function<void(const Request&, Replier&)>;

  explicit FaultAgent(Script script);
  ~FaultAgent();
  FaultAgent(const FaultAgent&) = delete;
  FaultAgent& operator=(const FaultAgent&) = delete;

  // False when its socket could not be opened.
  bool running() const { return socket_ != nullptr; }
  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as GenAddress takes it.
  std::string address() const;

  // Datagrams received so far. Both first let the agent's thread take in
  // what already waits at its socket (up to a second), so that a count read
  // right after the client's last send includes that send, however late the
  // thread is scheduled.
  int requests_received() const;
  // Copies of the requests received so far, in order.
  std::vector<Request> requests() const;

  // A Response to |request| (its version, community and request id) with
  // |vbs|, |errorStatus| and |errorIndex|. REQUIRES: request.decoded.
  static Bytes Respond(const Request& request, const std::vector<snmp_client::Vb>& vbs,
                       int errorStatus = 0, int errorIndex = 0);
  // The same Response with the request's bindings sent back as they came.
  static Bytes Echo(const Request& request, int errorStatus = 0, int errorIndex = 0);
  // An SNMPv1 Trap (RFC 1157 4.1.6: enterprise 1.3.6.1.4.1, agent 127.0.0.1,
  // coldStart, no bindings) with the request's community, as a confused
  // device may send in answer. REQUIRES: request.decoded.
  static Bytes TrapV1(const Request& request);
  static Bytes Encode(const snmp_client::ber::Message& message);

 private:
  struct Pending {
    std::chrono::steady_clock::time_point due;
    snmp_client::GenAddress to;
    Bytes bytes;
    bool otherPort;
  };
  void Run();
  void Queue(Pending pending);
  void SendDue();
  // Returns once no datagram waits at the socket and none is being taken
  // in, or a second passed.
  void CatchUp() const;

  Script script_;
  std::unique_ptr<snmp_client::transport::UdpSocket> socket_;
  std::unique_ptr<snmp_client::transport::UdpSocket> other_socket_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> received_{0};
  // The thread is taking a datagram in: from before its Receive until it is
  // counted.
  std::atomic<bool> takingIn_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<Pending> pending_;
  std::thread thread_;
};

}  // namespace agents
