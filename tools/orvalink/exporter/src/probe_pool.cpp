/*
 * Runs probes on a fixed set of threads, with a ticket shared between the caller in Run and the
 * worker in Work. Run queues the ticket and sleeps on done_; a worker woken through wake_ takes
 * it, runs the job unlocked and stores the answer. Ticket states, the queue and the running count
 * change under mutex_, so a caller whose deadline comes can tell from the state whether its job
 * has started.
 */
#include "probe_pool.h"

#include <algorithm>

namespace orvalink::exporter {

ProbePool::ProbePool(size_t workers, size_t queueLimit)
    : workers_(workers), queueLimit_(queueLimit) {
  threads_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ProbePool::~ProbePool() { Stop(); }

ProbePool::Result ProbePool::Run(Job job, std::chrono::steady_clock::time_point deadline,
                                 Answer* answer, bool* refused) {
  *refused = false;
  auto ticket = std::make_shared<Ticket>();
  ticket->job = std::move(job);
  std::unique_lock<std::mutex> lock(mutex_);
  // Every ticket in the queue is either on its way to a free worker or one
  // of those waiting for one.
  if (stopping_ || running_ + queue_.size() >= workers_ + queueLimit_) {
    *refused = true;
    return Result::kNotStarted;
  }
  queue_.push_back(ticket);
  // One ticket needs one worker; a busy worker looks at the queue again before it sleeps.
  wake_.notify_one();
  done_.wait_until(lock, deadline, [&] {
    return ticket->state == Ticket::State::kDone || ticket->state == Ticket::State::kDropped;
  });
  switch (ticket->state) {
    case Ticket::State::kDone: *answer = std::move(ticket->answer); return Result::kDone;
    case Ticket::State::kQueued:
      // Still kQueued under the lock means no worker has taken it, so the ticket is in the queue
      // and find succeeds.
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      return Result::kNotStarted;
    case Ticket::State::kRunning: ticket->abandoned = true; return Result::kLate;
    case Ticket::State::kDropped: break;
  }
  return Result::kNotStarted;
}

void ProbePool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::shared_ptr<Ticket> ticket = std::move(queue_.front());
    queue_.pop_front();
    ticket->state = Ticket::State::kRunning;
    ++running_;
    lock.unlock();
    // Runs without the lock, so that other workers, new callers and counts() are not held up by a
    // slow read.
    Answer answer = ticket->job();
    // Frees what the job captured here on the worker, before the lock is taken again.
    ticket->job = nullptr;
    lock.lock();
    --running_;
    ticket->state = Ticket::State::kDone;
    if (!ticket->abandoned) ticket->answer = std::move(answer);
    // Callers share done_ but each waits for its own ticket, so waking just one could wake the
    // wrong one.
    done_.notify_all();
  }
}

void ProbePool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    for (std::shared_ptr<Ticket>& ticket : queue_) ticket->state = Ticket::State::kDropped;
    queue_.clear();
  }
  wake_.notify_all();
  done_.notify_all();
  // Joined without the lock, which a worker needs to record its result and leave.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.clear();
}

ProbePool::Counts ProbePool::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {running_, queue_.size()};
}

}  // namespace orvalink::exporter
