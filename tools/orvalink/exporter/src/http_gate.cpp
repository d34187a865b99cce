/*
 * Takes each accepted connection through two stages: collecting its request head without blocking
 * a thread, then letting httplib parse and answer it. A connection whose head has already arrived
 * is served at once on the httplib thread that accepted it; any other passes through waiting_ to
 * the gate thread, which polls its connections together and queues each finished one back to
 * httplib's pool. The deadline set at the start travels with the socket and the bytes collected,
 * through both stages. The mutex guards waiting_, stopping_ and queue_, while the gate's own list
 * needs no lock. Shutdown has to end the gate before httplib's queue goes.
 */
#include "http_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalink::exporter {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from now until |deadline|, for poll(); 0 once it passed.
int MillisecondsUntil(Clock::time_point deadline) {
  // The cast drops fractions, so less than a millisecond left counts as 0. Clamping before the
  // narrowing to int keeps a distant deadline from overflowing and a past one from turning
  // negative, which poll() would take as waiting for ever.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

// Whether |socket| becomes ready for |events| before |deadline|.
bool WaitFor(socket_t socket, short events, Clock::time_point deadline) {
  // A signal interrupts poll() with EINTR; the wait then starts again with the time recomputed, so
  // signals cannot stretch the deadline. A hang-up or socket error also counts as ready, and the
  // recv or send that follows reports it.
  for (;;) {
    pollfd entry{socket, events, 0};
    int ready = poll(&entry, 1, MillisecondsUntil(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Ends both directions and gives up the descriptor. The system may hand the same number to a new
// connection straight away, so no caller may use the socket after this.
void CloseConnection(socket_t socket) {
  shutdown(socket, SHUT_RDWR);
  close(socket);
}

// The address of a socket's end (the peer's or its own) as text and port;
// "" and 0 when unknown.
void AddressOf(socket_t socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int got = peer ? getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                 : getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ip.clear();
  port = 0;
  if (got != 0) return;
  // Starts out all zero, so an address family other than these two, or a failed conversion, leaves
  // the empty text.
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// A connection as httplib reads and writes it: first the bytes the gate
// took in, then the socket; every read bounded by one deadline for the
// whole request, and the answer by kWriteTimeout from its first byte.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t socket, Clock::time_point readDeadline, std::string head)
      : socket_(socket), readDeadline_(readDeadline), head_(std::move(head)) {}

  bool is_readable() const override {
    // Bytes left in head_ count as readable without asking the socket: the gate has already taken
    // them out of it, and poll() might wait for data that never comes.
    return taken_ < head_.size() || WaitFor(socket_, POLLIN, readDeadline_);
  }
  bool is_writable() const override { return WaitFor(socket_, POLLOUT, WriteDeadline()); }

  ssize_t read(char* ptr, size_t size) override {
    // Hands out the stored head before touching the socket, and never mixes the two in one call.
    // With 100 bytes stored and a size of 60, the reads return 60, then 40, and only the third
    // goes to the socket.
    if (taken_ < head_.size()) {
      size_t n = std::min(size, head_.size() - taken_);
      std::memcpy(ptr, head_.data() + taken_, n);
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!is_readable()) return -1;
    ssize_t got;
    do {
      got = recv(socket_, ptr, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
      // MSG_NOSIGNAL turns a write to a client that has gone into an error return; otherwise
      // SIGPIPE would by default end the whole process. Fewer bytes than asked may be sent, and
      // the count tells the caller.
      sent = send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(socket_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(socket_, false, ip, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  Clock::time_point WriteDeadline() const {
    // The first check or write fixes the deadline and later ones share it, so a client taking the
    // answer in small pieces gains no time. The fields are mutable because is_writable is const.
    if (!writing_) {
      writing_ = true;
      writeDeadline_ = Clock::now() + GatedHttpServer::kWriteTimeout;
    }
    return writeDeadline_;
  }

  socket_t socket_;
  Clock::time_point readDeadline_;
  std::string head_;
  size_t taken_ = 0;
  mutable bool writing_ = false;
  mutable Clock::time_point writeDeadline_{};
};

enum class Arrival { kHeadIsIn, kMore, kClosed };

// Takes what |socket| holds, without waiting, into *head; says whether the
// request head is then complete (or longer than the gate waits for, for
// httplib to refuse), more must come, or the client closed or failed.
Arrival TakeArrived(socket_t socket, std::string* head) {
  char buffer[4096];
  // Reads until the socket is empty or the head reaches kMaxHead. With 8000 bytes held, room is
  // 192, so the head never grows past 8192. Whatever follows the blank line, such as the start of
  // a body, stays in the head for DeadlineStream to hand on.
  while (head->size() < GatedHttpServer::kMaxHead) {
    size_t room = std::min(sizeof buffer, GatedHttpServer::kMaxHead - head->size());
    ssize_t got = recv(socket, buffer, room, MSG_DONTWAIT);
    if (got > 0) {
      head->append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return Arrival::kClosed;
  }
  if (head->size() >= GatedHttpServer::kMaxHead || HasCompleteHead(head->data(), head->size()))
    return Arrival::kHeadIsIn;
  return Arrival::kMore;
}

constexpr char kTimedOut[] =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

}  // namespace

bool HasCompleteHead(const char* data, size_t size) {
  // Searches everything collected, not just the newest bytes, since a blank line may be split
  // between two arrivals. The third pattern catches mixed endings, a bare LF followed by CRLF.
  std::string_view text(data, size);
  // A bare LF may end a line as CRLF does (RFC 9112 2.2).
  return text.find("\r\n\r\n") != std::string_view::npos ||
         text.find("\n\n") != std::string_view::npos ||
         text.find("\n\r\n") != std::string_view::npos;
}

GatedHttpServer::GatedHttpServer(size_t threads) {
  // httplib calls this when it starts to serve, and it owns the pool; queue_ only borrows it so
  // that the gate can add work. The lock is needed because the gate thread is already running by
  // then.
  new_task_queue = [this, threads] {
    auto* pool = new httplib::ThreadPool(threads);
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = pool;
    return pool;
  };
  // Neither end may block: Wake must not hang on a full pipe, and the gate's draining read must
  // return once the pipe is empty. The thread starts after this because it reads wake_ without a
  // lock.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  gate_ = std::thread([this] { GateLoop(); });
}

GatedHttpServer::~GatedHttpServer() {
  Stop();
  for (int end : wake_) {
    if (end != -1) close(end);
  }
}

void GatedHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  Wake();
  // The joinable test lets a later call, such as the destructor's, pass straight through, and the
  // id test keeps the gate thread from joining itself.
  if (gate_.joinable() && gate_.get_id() != std::this_thread::get_id()) gate_.join();
  // No connection goes to httplib's threads from here on, so its queue may
  // end.
  stop();
}

bool GatedHttpServer::process_and_close_socket(socket_t socket) {
  Waiting connection{socket, Clock::now() + kHeadTimeout, {}};
  switch (TakeArrived(socket, &connection.head)) {
    case Arrival::kHeadIsIn:
      ServeConnection(socket, connection.deadline, std::move(connection.head));
      break;
    case Arrival::kClosed: CloseConnection(socket); break;
    case Arrival::kMore: Hold(std::move(connection)); break;
  }
  return true;
}

void GatedHttpServer::ServeConnection(socket_t socket, Clock::time_point deadline,
                                      std::string head) {
  DeadlineStream stream(socket, deadline, std::move(head));
  bool connectionClosed = false;
  // Runs exactly one request, announced to httplib as the connection's last. The stream does not
  // own the socket, so it is closed here whatever the result.
  process_request(stream, /*close_connection=*/true, connectionClosed, nullptr);
  CloseConnection(socket);
}

void GatedHttpServer::Hold(Waiting connection) {
  socket_t dropped = INVALID_SOCKET;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping_ is set the gate may have emptied waiting_ for the last time, so a connection
    // added now would never be closed. Otherwise the new one goes in first and the oldest makes
    // room: the 1025th pushes out the front.
    if (stopping_) {
      dropped = connection.socket;
    } else {
      waiting_.push_back(std::move(connection));
      if (waiting_.size() > kMaxWaiting) {
        dropped = waiting_.front().socket;
        waiting_.pop_front();
      }
    }
  }
  if (dropped != INVALID_SOCKET) CloseConnection(dropped);
  Wake();
}

void GatedHttpServer::Wake() {
  if (wake_[1] != -1) {
    const char byte = 1;
    // The result does not matter: a full pipe already holds bytes that will end the poll.
    [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
  }
  changed_.notify_all();
}

void GatedHttpServer::GateLoop() {
  std::vector<Waiting> held;  // oldest first
  std::vector<pollfd> entries;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Without the pipe the gate looks again every 50 ms.
      if (wake_[0] == -1 && waiting_.empty() && !stopping_)
        changed_.wait_for(lock, std::chrono::milliseconds(50));
      if (stopping_) break;
      for (Waiting& w : waiting_) held.push_back(std::move(w));
      waiting_.clear();
    }
    if (held.size() > kMaxWaiting) {
      const size_t excess = held.size() - kMaxWaiting;
      for (size_t i = 0; i < excess; ++i) CloseConnection(held[i].socket);
      held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(excess));
    }
    entries.clear();
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    for (const Waiting& w : held) {
      // Entry i belongs to held[i] and the pipe comes last; the code below relies on both
      // positions.
      entries.push_back({w.socket, POLLIN, 0});
      next = std::min(next, w.deadline);
    }
    if (wake_[0] != -1) entries.push_back({wake_[0], POLLIN, 0});
    if (poll(entries.data(), entries.size(), MillisecondsUntil(next)) < 0) {
      for (pollfd& entry : entries) entry.revents = 0;
    }
    if (wake_[0] != -1 && entries.back().revents != 0) {
      char drain[64];
      // Empties the pipe before the next round takes waiting_. Hold adds its connection before it
      // writes the byte, so a connection whose byte is drained here is found in that round, and a
      // later byte ends the next poll.
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    const Clock::time_point now = Clock::now();
    std::vector<Waiting> still;
    for (size_t i = 0; i < held.size(); ++i) {
      Waiting& w = held[i];
      if (entries[i].revents != 0) {
        Arrival arrival = TakeArrived(w.socket, &w.head);
        if (arrival == Arrival::kHeadIsIn) {
          // Checking stopping_ and queueing under one lock means that nothing is queued once Stop
          // has set the flag. A finished head that finds no queue is closed instead.
          std::lock_guard<std::mutex> lock(mutex_);
          if (queue_ != nullptr && !stopping_) {
            queue_->enqueue([this, socket = w.socket, deadline = w.deadline,
                             head = std::move(w.head)]() mutable {
              ServeConnection(socket, deadline, std::move(head));
            });
            continue;
          }
          arrival = Arrival::kClosed;
        }
        if (arrival == Arrival::kClosed) {
          CloseConnection(w.socket);
          continue;
        }
      }
      // Comes after the read, so a head completed in the very round its deadline passes is still
      // served. The 408 is sent without waiting, since one client with a full buffer would
      // otherwise hold up all the others.
      if (now >= w.deadline) {
        [[maybe_unused]] ssize_t ignored =
            send(w.socket, kTimedOut, sizeof kTimedOut - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        CloseConnection(w.socket);
        continue;
      }
      // Survivors keep their order, so held stays oldest first, as the trimming of the excess at
      // the top needs.
      still.push_back(std::move(w));
    }
    held.swap(still);
  }
  for (const Waiting& w : held) CloseConnection(w.socket);
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Waiting& w : waiting_) CloseConnection(w.socket);
  waiting_.clear();
}

}  // namespace orvalink::exporter
