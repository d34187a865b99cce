#include "agents/free_port.h"

#include "transport.h"

namespace agents {

uint16_t PickFreeUdpPort() {
  // The system hands out an unused ephemeral port for port 0.
  auto socket = snmp_client::transport::UdpSocket::Open(false, 0, true);
  return socket ? socket->local_port() : 0;
}

}  // namespace agents
