// The library's one view of the network: a bound UDP socket and the name
// resolver, over BSD sockets on Linux and Winsock on Windows. Nothing above
// this file includes a socket header.
//
// A session talks through the Transport interface, which UdpSocket
// implements; the fuzzer hands a session a transport of its own. A session
// sends from several threads at once but lets one thread at a time wait and
// receive (snmp.cpp), so an implementation need only allow SendTo beside
// Wait or Receive.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "snmp_client/address.h"
#include "snmp_client/export.h"

namespace snmp_client::transport {

// Exported for the tests' fault agent and port picker only.

// Resolves |host| (an IPv4 or IPv6 literal, or a name) to one address:
// the first IPv4 result if any, else the first IPv6 one. False when the
// resolver finds nothing.
SNMP_CLIENT_API bool ResolveHost(const std::string& host, int& family, unsigned char bytes[16],
                                 uint32_t& scopeId);

class SNMP_CLIENT_API Transport {
 public:
  enum class WaitResult { kReadable, kTimedOut, kFailed };

  virtual ~Transport() = default;

  // False when this transport cannot reach |to|'s family (IPv6 on IPv4).
  virtual bool CanReach(const GenAddress& to) const = 0;
  // Sends one datagram. Returns kSnmpSuccess, kSnmpBadAddress or
  // kSnmpSendFailed.
  virtual int SendTo(const GenAddress& to, const uint8_t* data, size_t size) = 0;
  // Waits until a datagram can be read or |deadline| passes. A transport
  // may answer kTimedOut early, when it knows nothing more will come.
  virtual WaitResult Wait(std::chrono::steady_clock::time_point deadline) = 0;
  // Reads one datagram into |buffer| of |capacity| bytes. Returns its size
  // (|truncated| true when it was larger than the buffer), 0 for a datagram
  // to ignore (an ICMP error report on Windows), or -1 on a socket error.
  virtual long Receive(uint8_t* buffer, size_t capacity, GenAddress& from, bool& truncated) = 0;
  // The local UDP port; 0 when there is none.
  virtual uint16_t local_port() const = 0;
};

// A Transport over one UDP socket of its own.
class SNMP_CLIENT_API UdpSocket final : public Transport {
 public:
  // Opens a UDP socket bound to |localPort| (0: any) on the IPv4 wildcard
  // address, or with |ipv6| on the IPv6 wildcard accepting IPv4 too; with
  // |loopbackOnly| on 127.0.0.1 or ::1 instead. Null on failure.
  static std::unique_ptr<UdpSocket> Open(bool ipv6, uint16_t localPort, bool loopbackOnly = false);
  ~UdpSocket() override;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool CanReach(const GenAddress& to) const override;
  int SendTo(const GenAddress& to, const uint8_t* data, size_t size) override;
  WaitResult Wait(std::chrono::steady_clock::time_point deadline) override;
  long Receive(uint8_t* buffer, size_t capacity, GenAddress& from, bool& truncated) override;
  uint16_t local_port() const override { return local_port_; }

 private:
  UdpSocket() = default;

  intptr_t handle_ = -1;
  bool ipv6_ = false;
  uint16_t local_port_ = 0;
};

}  // namespace snmp_client::transport
