/*
 * Simulates many printers with a few agents, each behind a UDP relay that adds latency. The fleet
 * deals its printers out to the agents in turn and tells those on one agent apart by community.
 * Each relay runs one thread that queues datagrams in both directions and sends them on once their
 * delay has passed. WriteFiles then lists every printer under its agent's or its relay's address,
 * using the same dealing order as the constructor.
 */
#include "agents/printer_fleet.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>

namespace agents {
namespace {

using Clock = std::chrono::steady_clock;

// Binds port 0, so the system picks a free port, which getsockname then reads back. Returns -1 on
// failure, with no descriptor left open.
int OpenLoopbackSocket(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return -1;
  }
  if (port != nullptr) *port = ntohs(address.sin_port);
  return fd;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

DelayProxy::DelayProxy(uint16_t agentPort, std::chrono::milliseconds delay)
    : agentPort_(agentPort), delay_(delay) {
  // The thread starts last because Relay uses both the pipe and front_; if either cannot be made,
  // no thread runs.
  if (pipe2(wake_, O_CLOEXEC) != 0) return;
  front_ = OpenLoopbackSocket(&port_);
  if (front_ >= 0) thread_ = std::thread([this] { Relay(); });
}

DelayProxy::~DelayProxy() {
  // The byte wakes poll even when it waits without limit. The descriptors are closed only after
  // the join, since Relay uses them until it returns; datagrams still queued are dropped.
  if (thread_.joinable()) {
    char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : {front_, wake_[0], wake_[1]}) {
    if (fd >= 0) close(fd);
  }
}

// Gives each client port its own socket toward the agent, so the socket a reply arrives on tells
// which client it is for. Requests and replies are both held back, so a delay of 50 ms adds 100 ms
// to a round trip.
void DelayProxy::Relay() {
  struct Datagram {
    Clock::time_point due;
    int from;  // the socket it leaves from
    sockaddr_in to;
    std::string bytes;
  };
  std::deque<Datagram> due;             // in the order they came, so in the order they are due
  std::map<uint16_t, int> upstream;     // client port -> its socket toward the agent
  std::map<int, sockaddr_in> clientOf;  // that socket -> the client
  std::vector<char> buffer(65536);
  while (true) {
    // Rebuilt each round, as a new client adds a socket. The pipe must stay at index 0, which is
    // tested apart below.
    std::vector<pollfd> polls = {{wake_[0], POLLIN, 0}, {front_, POLLIN, 0}};
    for (const auto& [fd, client] : clientOf) polls.push_back({fd, POLLIN, 0});
    // With nothing queued, -1 waits without limit. An overdue datagram gives a negative time,
    // which is raised to 0 so that poll does not take it for an endless wait.
    int wait = -1;
    if (!due.empty()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(due.front().due - Clock::now())
              .count();
      wait = static_cast<int>(std::max<int64_t>(left, 0));
    }
    poll(polls.data(), polls.size(), wait);
    if (polls[0].revents != 0) break;
    for (size_t p = 1; p < polls.size(); ++p) {
      if ((polls[p].revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t got = recvfrom(polls[p].fd, buffer.data(), buffer.size(), 0,
                             reinterpret_cast<sockaddr*>(&from), &size);
      if (got < 0) continue;
      std::string bytes(buffer.data(), static_cast<size_t>(got));
      if (polls[p].fd == front_) {
        uint16_t client = ntohs(from.sin_port);
        auto found = upstream.find(client);
        if (found == upstream.end()) {
          int fd = OpenLoopbackSocket(nullptr);
          if (fd < 0) continue;
          found = upstream.emplace(client, fd).first;
          clientOf[fd] = from;
        }
        due.push_back(
            {Clock::now() + delay_, found->second, Loopback(agentPort_), std::move(bytes)});
      } else {
        // Replies leave from front_, so the client sees them come from the address it sent to.
        due.push_back({Clock::now() + delay_, front_, clientOf[polls[p].fd], std::move(bytes)});
      }
    }
    while (!due.empty() && due.front().due <= Clock::now()) {
      const Datagram& d = due.front();
      sendto(d.from, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&d.to),
             sizeof d.to);
      due.pop_front();
    }
  }
  // The sockets toward the agent are known only here; the destructor closes front_ and the pipe.
  for (const auto& [fd, client] : clientOf) close(fd);
}

// Pads to at least three digits: 7 gives "p007", 1234 gives "p1234".
std::string PrinterFleet::Community(size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "p%03zu", i);
  return name;
}

// Writes the objects column by column, which keeps the lines in ascending OID order.
std::string PrinterFleet::Recording(size_t i) {
  std::string r;
  r += "1.3.6.1.2.1.1.1.0|4|Fleet printer " + std::to_string(i) + "\n";
  r += "1.3.6.1.2.1.1.5.0|4|printer-" + Community(i) + "\n";
  const char* colours[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (int s = 1; s <= 4; ++s) {
    r += "1.3.6.1.2.1.43.11.1.1.6.1." + std::to_string(s) + "|4|" + colours[s - 1] + " toner of " +
         Community(i) + "\n";
  }
  for (int s = 1; s <= 4; ++s) r += "1.3.6.1.2.1.43.11.1.1.8.1." + std::to_string(s) + "|2|100\n";
  for (int s = 1; s <= 4; ++s) {
    // The remainder keeps the value within 0 to 100, the figure in the column before: printer 10,
    // row 3 gives (70 + 39) % 101 = 8.
    r += "1.3.6.1.2.1.43.11.1.1.9.1." + std::to_string(s) + "|2|" +
         std::to_string((i * 7 + s * 13) % 101) + "\n";
  }
  return r;
}

PrinterFleet::PrinterFleet(size_t printers, size_t agents, std::chrono::milliseconds delay)
    : printers_(printers) {
  for (size_t a = 0; a < agents; ++a) {
    std::vector<std::pair<std::string, std::string>> recordings;
    // With 10 printers and 3 agents, agent 0 serves printers 0, 3, 6 and 9. The first agent or
    // proxy that fails ends the set-up with error_ set.
    for (size_t i = a; i < printers; i += agents)
      recordings.emplace_back(Community(i), Recording(i));
    agents_.push_back(std::make_unique<agents::SnmpsimAgent>(recordings));
    if (!agents_.back()->running()) {
      error_ = agents_.back()->error();
      return;
    }
    proxies_.push_back(std::make_unique<DelayProxy>(agents_.back()->port(), delay));
    if (!proxies_.back()->running()) {
      error_ = "the delaying proxy did not start";
      return;
    }
  }
}

std::string PrinterFleet::WriteFiles(const agents::TempDir& dir, bool direct,
                                     const std::string& name) const {
  std::string devices = "# " + std::to_string(printers_) + " simulated printers\n";
  std::string config = "auths:\n";
  for (size_t i = 0; i < printers_; ++i) {
    // Finds the agent the constructor gave printer i to, which holds only if all agents started,
    // and at least one.
    size_t a = i % agents_.size();
    devices +=
        (direct ? agents_[a]->address() : proxies_[a]->address()) + " auth=" + Community(i) + "\n";
    config += "  " + Community(i) + ":\n    community: " + Community(i) + "\n";
  }
  dir.WriteFile(name, devices);
  dir.WriteFile("fleet.yml", config);
  return dir.path() + "/" + name;
}

}  // namespace agents
