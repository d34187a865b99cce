// ProbePool: the exporter's bound on concurrent probes. A fixed number of
// worker threads run probes; past them a bounded queue holds probes not yet
// started; past that a probe is refused at once (the server answers 503).
//
// A read cannot be aborted, so a caller waits for its probe only until the
// probe's deadline: a probe still queued then is dropped unstarted, and one
// still running finishes on its worker (keeping the bound honest) while its
// result is thrown away. Stop refuses new probes, drops the queued ones and
// joins the workers, which takes at most the longest running probe.
//
// Thread-safe: any thread may Submit and Wait; the pool owns its threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvalink::exporter {

class ProbePool {
 public:
  // What a probe's work hands back.
  struct Answer {
    std::string body;
    bool up = false;  // the printer answered
    // The probe could not be made as asked (a module naming elements the
    // map files lack): body says why.
    bool fault = false;
    // Why it did not, when it refused the auth's SNMPv3 user
    // (SecurityRefusalReason); empty otherwise.
    std::string reason{};
  };
  // A probe's work: runs on a worker thread and returns the answer.
  using Job = std::function<Answer()>;

  enum class Result {
    kDone,        // the probe ran; *answer holds what it returned
    kNotStarted,  // the deadline came, or the pool stopped, before a worker was free
    kLate,        // the probe started but had not ended by its deadline
  };

  struct Counts {
    size_t running = 0;
    size_t queued = 0;
  };

  // REQUIRES: workers >= 1.
  ProbePool(size_t workers, size_t queueLimit);
  ~ProbePool();  // Stop()
  ProbePool(const ProbePool&) = delete;
  ProbePool& operator=(const ProbePool&) = delete;

  // Runs job on a worker when one is free before deadline. kNotStarted at
  // once, without queueing, when the queue is full or the pool stopped;
  // *refused then tells so (it is false for a probe that waited).
  Result Run(Job job, std::chrono::steady_clock::time_point deadline, Answer* answer,
             bool* refused);

  // Refuses new probes, drops the queued ones (their callers get kNotStarted
  // at once) and joins the workers. Idempotent.
  void Stop();

  Counts counts() const;
  size_t workers() const { return workers_; }
  size_t queueLimit() const { return queueLimit_; }

 private:
  struct Ticket {
    Job job;
    enum class State { kQueued, kRunning, kDone, kDropped } state = State::kQueued;
    bool abandoned = false;  // its caller stopped waiting
    Answer answer;
  };

  void Work();

  const size_t workers_;
  const size_t queueLimit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // workers: a ticket was queued, or stop
  std::condition_variable done_;  // callers: a ticket changed state
  std::deque<std::shared_ptr<Ticket>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace orvalink::exporter
