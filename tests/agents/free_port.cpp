#include "agents/free_port.h"

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "transport.h"

namespace agents {

uint16_t PickFreeUdpPort() {
  // The system hands out an unused ephemeral port for port 0.
  auto socket = snmp_client::transport::UdpSocket::Open(false, 0, true);
  return socket ? socket->local_port() : 0;
}

namespace {

#if defined(_WIN32)
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
using AddressLength = int;
void CloseSocket(Socket s) { closesocket(s); }
bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
using AddressLength = socklen_t;
void CloseSocket(Socket s) { close(s); }
bool StartSockets() { return true; }
#endif

}  // namespace

uint16_t PickFreeTcpPort() {
  if (!StartSockets()) return 0;
  Socket s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  CloseSocket(s);
  return port;
}

UdpPortReservation::UdpPortReservation() {
  if (!StartSockets()) return;
  Socket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == kNoSocket) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  AddressLength length = sizeof address;
  const int on = 1;
  // Bound first without sharing, so the system hands out a port that no
  // socket holds, shared or not; only then opened to the agent.
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    CloseSocket(s);
    return;
  }
  socket_ = static_cast<intptr_t>(s);
  port_ = ntohs(address.sin_port);
}

UdpPortReservation::~UdpPortReservation() {
  if (socket_ != -1) CloseSocket(static_cast<Socket>(socket_));
}

SilentUdpPort::SilentUdpPort() {
  if (!StartSockets()) return;
  Socket s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == kNoSocket) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  AddressLength length = sizeof address;
  // Bound without sharing, so no agent (snmpsimd shares its port) can bind
  // it beside this socket; Windows lets a sharing socket in unless the port
  // is held exclusively.
#if defined(_WIN32)
  const BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
#endif
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    CloseSocket(s);
    return;
  }
  socket_ = static_cast<intptr_t>(s);
  port_ = ntohs(address.sin_port);
}

SilentUdpPort::~SilentUdpPort() {
  if (socket_ != -1) CloseSocket(static_cast<Socket>(socket_));
}

std::string SilentUdpPort::address() const { return "127.0.0.1:" + std::to_string(port_); }

}  // namespace agents
