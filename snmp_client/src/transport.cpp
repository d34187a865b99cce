// BSD sockets and Winsock behind transport.h. The differences are kept to
// the few helpers at the top: start-up, closing, polling and error codes.
#include "transport.h"

#include <cstring>

#include "snmp_client/status.h"

#if defined(_WIN32)
#include <winsock2.h>
// The other Winsock headers use the types winsock2.h declares.
#include <mstcpip.h>
#include <ws2tcpip.h>
#ifndef SIO_UDP_CONNRESET
// Documented Winsock control code; mingw-w64's headers lack it.
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace snmp_client::transport {
namespace {

#if defined(_WIN32)
using NativeSocket = SOCKET;
const NativeSocket kNoSocket = INVALID_SOCKET;

// Winsock is started once for the process and left running until it ends.
bool StartNetwork() {
  // A function-local static runs this once, even when threads race here, and keeps the outcome: if
  // start-up fails, each later call returns false without trying again.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}
void CloseNative(NativeSocket s) { closesocket(s); }
// Both versions return a positive number when the socket is ready, 0 on timeout and a negative
// number on error, which is what Wait tests.
int PollOne(NativeSocket s, int timeoutMs) {
  WSAPOLLFD fd{};
  fd.fd = s;
  fd.events = POLLRDNORM;
  return WSAPoll(&fd, 1, timeoutMs);
}
// Call this straight after the failing call, before another system call can replace the error
// code.
bool Interrupted() { return WSAGetLastError() == WSAEINTR; }
#else
using NativeSocket = int;
const NativeSocket kNoSocket = -1;

bool StartNetwork() { return true; }
void CloseNative(NativeSocket s) { close(s); }
int PollOne(NativeSocket s, int timeoutMs) {
  pollfd fd{};
  fd.fd = s;
  fd.events = POLLIN;
  return poll(&fd, 1, timeoutMs);
}
bool Interrupted() { return errno == EINTR; }
#endif

// Handles are kept as intptr_t on both platforms. INVALID_SOCKET converts to -1 there, so one test
// for -1 covers both.
NativeSocket Native(intptr_t handle) { return static_cast<NativeSocket>(handle); }

// Fills |storage| with |to| as the socket's family sees it: an IPv4 address
// on an IPv6 socket becomes its IPv4-mapped form (RFC 4291 2.5.5.2).
socklen_t ToSockaddr(const GenAddress& to, bool ipv6Socket, sockaddr_storage& storage) {
  // The zeroes matter later: they supply the first ten bytes of the mapped prefix and a scope id
  // of 0 for IPv4 targets.
  std::memset(&storage, 0, sizeof storage);
  // Four bytes are copied whatever the family of |to|, so the caller must rule out an IPv6 target
  // first, as SendTo does with CanReach.
  if (!ipv6Socket) {
    auto* sin = reinterpret_cast<sockaddr_in*>(&storage);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(to.get_port());
    std::memcpy(&sin->sin_addr, to.address_bytes(), 4);
    return sizeof(sockaddr_in);
  }
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(&storage);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(to.get_port());
  if (to.family() == 4) {
    unsigned char* a = reinterpret_cast<unsigned char*>(&sin6->sin6_addr);
    a[10] = 0xFF;
    a[11] = 0xFF;
    std::memcpy(a + 12, to.address_bytes(), 4);
  } else {
    std::memcpy(&sin6->sin6_addr, to.address_bytes(), 16);
    sin6->sin6_scope_id = to.scope_id();
  }
  return sizeof(sockaddr_in6);
}

// The reply's source as a GenAddress; IPv4-mapped IPv6 sources become IPv4.
GenAddress FromSockaddr(const sockaddr_storage& storage) {
  if (storage.ss_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&storage);
    return GenAddress::FromParts(4, reinterpret_cast<const unsigned char*>(&sin->sin_addr),
                                 ntohs(sin->sin_port));
  }
  if (storage.ss_family == AF_INET6) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    const auto* a = reinterpret_cast<const unsigned char*>(&sin6->sin6_addr);
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // This undoes the mapping in ToSockaddr, so an agent addressed as family 4 also answers as
    // family 4, even through an IPv6 socket.
    if (std::memcmp(a, kMapped, 12) == 0) {
      return GenAddress::FromParts(4, a + 12, ntohs(sin6->sin6_port));
    }
    return GenAddress::FromParts(6, a, ntohs(sin6->sin6_port), sin6->sin6_scope_id);
  }
  return GenAddress();
}

}  // namespace

// Looks up |host| and prefers IPv4. The outputs are written only on success, and an IPv4 result
// fills just the first four of |bytes|.
bool ResolveHost(const std::string& host, int& family, unsigned char bytes[16], uint32_t& scopeId) {
  if (!StartNetwork() || host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) {
    return false;
  }
  const addrinfo* chosen = nullptr;
  // The first IPv4 entry ends the search; otherwise the first IPv6 entry stands. With results IPv6
  // A, IPv6 B, IPv4 C, the choice is C; without C it is A.
  for (const addrinfo* r = results; r != nullptr; r = r->ai_next) {
    if (r->ai_family == AF_INET) {
      chosen = r;
      break;
    }
    if (r->ai_family == AF_INET6 && chosen == nullptr) chosen = r;
  }
  bool found = false;
  if (chosen != nullptr && chosen->ai_family == AF_INET) {
    const auto* sin = reinterpret_cast<const sockaddr_in*>(chosen->ai_addr);
    family = 4;
    std::memcpy(bytes, &sin->sin_addr, 4);
    scopeId = 0;
    found = true;
  } else if (chosen != nullptr) {
    const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr);
    family = 6;
    std::memcpy(bytes, &sin6->sin6_addr, 16);
    scopeId = sin6->sin6_scope_id;
    found = true;
  }
  // |chosen| points into this list, so the address has to be copied out before the list is freed.
  freeaddrinfo(results);
  return found;
}

// Returns a bound socket, or nullptr if start-up, creation or binding fails. A |localPort| of 0
// lets the system pick a free port.
std::unique_ptr<UdpSocket> UdpSocket::Open(bool ipv6, uint16_t localPort, bool loopbackOnly) {
  if (!StartNetwork()) return nullptr;
  NativeSocket s = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == kNoSocket) return nullptr;

  sockaddr_storage local{};
  socklen_t localSize;
  if (ipv6) {
    // This option has to be set before bind. The IPv6 loopback address carries no IPv4 traffic, so
    // a loopback-only socket skips it.
    if (!loopbackOnly) {
      int off = 0;  // also reach IPv4 agents, as IPv4-mapped addresses
      setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&off), sizeof off);
    }
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(&local);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_addr = loopbackOnly ? in6addr_loopback : in6addr_any;
    sin6->sin6_port = htons(localPort);
    localSize = sizeof(sockaddr_in6);
  } else {
    auto* sin = reinterpret_cast<sockaddr_in*>(&local);
    sin->sin_family = AF_INET;
    sin->sin_addr.s_addr = htonl(loopbackOnly ? INADDR_LOOPBACK : INADDR_ANY);
    sin->sin_port = htons(localPort);
    localSize = sizeof(sockaddr_in);
  }
  if (bind(s, reinterpret_cast<const sockaddr*>(&local), localSize) != 0) {
    // No UdpSocket owns the handle yet, so it must be closed by hand here.
    CloseNative(s);
    return nullptr;
  }
#if defined(_WIN32)
  // Without this, an ICMP port-unreachable for an earlier datagram makes the
  // next recvfrom fail with WSAECONNRESET.
  BOOL reportReset = FALSE;
  DWORD returned = 0;
  WSAIoctl(s, SIO_UDP_CONNRESET, &reportReset, sizeof reportReset, nullptr, 0, &returned, nullptr,
           nullptr);
#endif
  sockaddr_storage bound{};
  socklen_t boundSize = sizeof bound;
  uint16_t port = localPort;
  // Reads back the port actually bound, which matters when 0 was requested. If the query fails,
  // the requested number is kept.
  if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundSize) == 0) {
    port = bound.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  }

  // From here on the local variable hides the system's socket() function. Once handle_ is set, the
  // destructor closes the handle.
  std::unique_ptr<UdpSocket> socket(new UdpSocket());
  socket->handle_ = static_cast<intptr_t>(s);
  socket->ipv6_ = ipv6;
  socket->local_port_ = port;
  return socket;
}

UdpSocket::~UdpSocket() {
  if (handle_ != -1) CloseNative(Native(handle_));
}

// Compares address families only, not routes. IPv4 passes on an IPv6 socket because ToSockaddr
// maps it.
bool UdpSocket::CanReach(const GenAddress& to) const {
  return to.family() == 4 || (to.family() == 6 && ipv6_);
}

int UdpSocket::SendTo(const GenAddress& to, const uint8_t* data, size_t size) {
  if (!CanReach(to)) return kSnmpBadAddress;
  sockaddr_storage storage;
  socklen_t length = ToSockaddr(to, ipv6_, storage);
  for (;;) {
    auto sent = sendto(Native(handle_), reinterpret_cast<const char*>(data), static_cast<int>(size),
                       0, reinterpret_cast<const sockaddr*>(&storage), length);
    if (sent == static_cast<decltype(sent)>(size)) return kSnmpSuccess;
    // A signal arrived before anything was sent, so repeating the call does not duplicate the
    // datagram.
    if (sent < 0 && Interrupted()) continue;
    return kSnmpSendFailed;
  }
}

// The deadline is absolute, so interruptions and early wake-ups never lengthen the total wait.
UdpSocket::WaitResult UdpSocket::Wait(std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  for (;;) {
    auto left = deadline - steady_clock::now();
    // Rounds up to whole milliseconds: 0.2 ms left becomes 1, while exactly 5 ms stays 5. Rounding
    // down would poll with 0 and spin until the deadline. A deadline already past still polls
    // once, so a waiting datagram is reported.
    int ms =
        left <= steady_clock::duration::zero()
            ? 0
            : static_cast<int>(
                  duration_cast<milliseconds>(left + milliseconds(1) - nanoseconds(1)).count());
    int ready = PollOne(Native(handle_), ms);
    // A pending socket error also counts as ready; Receive then collects it.
    if (ready > 0) return WaitResult::kReadable;
    if (ready == 0) {
      if (steady_clock::now() >= deadline) return WaitResult::kTimedOut;
      continue;  // woke a little early
    }
    if (!Interrupted()) return WaitResult::kFailed;
  }
}

// Returns the bytes stored, 0 when an earlier send's ICMP error was reported instead, or -1 on
// failure. An empty datagram also gives 0, but sets |from|, which the error paths leave alone. The
// call blocks if nothing is queued, so Wait comes first.
long UdpSocket::Receive(uint8_t* buffer, size_t capacity, GenAddress& from, bool& truncated) {
  truncated = false;
  sockaddr_storage source{};
  socklen_t sourceSize = sizeof source;
  for (;;) {
#if defined(_WIN32)
    int got = recvfrom(Native(handle_), reinterpret_cast<char*>(buffer), static_cast<int>(capacity),
                       0, reinterpret_cast<sockaddr*>(&source), &sourceSize);
    if (got == SOCKET_ERROR) {
      int error = WSAGetLastError();
      if (error == WSAEINTR) continue;
      // Winsock reports an oversized datagram as an error although the buffer has been filled, so
      // the count is restored to |capacity|.
      if (error == WSAEMSGSIZE) {
        truncated = true;
        got = static_cast<int>(capacity);
      } else if (error == WSAECONNRESET || error == WSAENETRESET) {
        return 0;
      } else {
        return -1;
      }
    }
#else
    // recvmsg is used because its msg_flags reveal truncation, which a plain recvfrom would hide.
    iovec part{buffer, capacity};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sourceSize;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got = recvmsg(Native(handle_), &message, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == ECONNREFUSED) return 0;
      return -1;
    }
    // With a capacity of 1500, a 2000-byte datagram gives 1500 and sets |truncated|; the remainder
    // is discarded.
    truncated = (message.msg_flags & MSG_TRUNC) != 0;
#endif
    from = FromSockaddr(source);
    return static_cast<long>(got);
  }
}

}  // namespace snmp_client::transport
