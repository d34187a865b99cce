// The exporter's HTTP server: cpp-httplib's routing and request parsing,
// behind a gate that keeps slow clients from holding its threads.
//
// httplib gives each connection a thread of its pool for as long as the
// client takes to send its request, and its read timeout starts again at
// every byte: a hundred clients sending a byte a second hold a hundred
// threads for ever. Here a connection reaches a thread only once its whole
// request line and headers are in. Until then one gate thread holds it
// with poll(), keeping what arrived for httplib to read first: at
// most kMaxWaiting connections (beyond that the one waiting longest is
// closed) and each for at most kHeadTimeout from its arrival, after which
// it is answered 408 and closed. Once on a thread, a connection carries one
// request ("Connection: close") whose body, if any, must arrive by the same
// deadline, and its answer must be taken within kWriteTimeout.
//
// Thread-safe as httplib::Server is. Stop (not httplib's stop) ends the
// gate and then the server; Serve returns once every request in progress
// has been answered.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace orvalink::exporter {

class GatedHttpServer : public httplib::Server {
 public:
  static constexpr std::chrono::seconds kHeadTimeout{5};
  static constexpr std::chrono::seconds kWriteTimeout{5};
  static constexpr size_t kMaxWaiting = 1024;
  // The longest request head the gate waits for; a longer one goes to
  // httplib, which refuses it.
  static constexpr size_t kMaxHead = 8192;

  // |threads| HTTP threads serve complete requests.
  explicit GatedHttpServer(size_t threads);
  ~GatedHttpServer() override;
  GatedHttpServer(const GatedHttpServer&) = delete;
  GatedHttpServer& operator=(const GatedHttpServer&) = delete;

  // Ends the gate (closing the connections it holds), then the server.
  void Stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    socket_t socket;
    Clock::time_point deadline;
    std::string head;  // what arrived so far
  };

  // Called by httplib on one of its threads for each accepted connection.
  bool process_and_close_socket(socket_t socket) override;
  // Answers the one request of a connection whose head is in (what arrived
  // of it in |head|), and closes it.
  void ServeConnection(socket_t socket, Clock::time_point deadline, std::string head);
  // Hands a connection whose head is not yet all in to the gate.
  void Hold(Waiting connection);
  void GateLoop();
  // Ends the gate's wait early, to look at new connections or to stop.
  void Wake();

  httplib::TaskQueue* queue_ = nullptr;  // httplib's, while it serves
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Waiting> waiting_;  // oldest first
  bool stopping_ = false;
  int wake_[2] = {-1, -1};  // a pipe that ends the gate's poll early
  std::thread gate_;
};

// Whether the bytes |data| hold a complete request head (request line and
// headers, up to the blank line).
bool HasCompleteHead(const char* data, size_t size);

}  // namespace orvalink::exporter
