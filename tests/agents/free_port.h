// Free UDP ports on 127.0.0.1 for the agents a test starts, so that tests
// can run side by side (ctest -j, and other test runs on the machine). A
// port is free when it is picked; an agent that then fails to bind it
// picks another.
#pragma once

#include <cstdint>
#include <string>

namespace agents {

// A UDP port that nothing was bound to on 127.0.0.1 a moment ago; 0 when no
// socket could be opened.
uint16_t PickFreeUdpPort();

// The same for a TCP listener (an HTTP server the test starts).
uint16_t PickFreeTcpPort();

// An address of 127.0.0.1 where nothing ever answers, for as long as this
// object lives: a UDP socket bound there and never read. A port that was
// merely free when picked may be taken meanwhile by another test's agent,
// which would then answer; the bound socket keeps every agent off it, and
// the requests sent to it wait in its buffer unanswered.
class SilentUdpPort {
 public:
  SilentUdpPort();
  ~SilentUdpPort();
  SilentUdpPort(const SilentUdpPort&) = delete;
  SilentUdpPort& operator=(const SilentUdpPort&) = delete;

  // The held port; 0 when no socket could be bound.
  uint16_t port() const { return port_; }
  // "127.0.0.1:PORT".
  std::string address() const;

 private:
  intptr_t socket_ = -1;
  uint16_t port_ = 0;
};

// A free UDP port kept from every other picker until an agent that shares
// its port holds it. snmpsimd binds with SO_REUSEADDR, so two of them given
// one port both start, and the later one takes the other's requests: a
// port picked by PickFreeUdpPort stays free for the second or so snmpsimd
// takes to start, and another test may pick it meanwhile. The reservation
// binds the port on the wildcard address, which no picker is then given,
// and opens it to sharing once bound, so that the agent still binds it on
// 127.0.0.1, where requests reach the agent rather than the reservation.
// Drop the reservation once the agent answers; the agent's own socket then
// keeps pickers off the port. (snmpd binds without sharing: a port taken
// under it makes it fail, so it needs none.)
class UdpPortReservation {
 public:
  UdpPortReservation();
  ~UdpPortReservation();
  UdpPortReservation(const UdpPortReservation&) = delete;
  UdpPortReservation& operator=(const UdpPortReservation&) = delete;

  // The reserved port; 0 when none could be reserved.
  uint16_t port() const { return port_; }

 private:
  intptr_t socket_ = -1;
  uint16_t port_ = 0;
};

}  // namespace agents
