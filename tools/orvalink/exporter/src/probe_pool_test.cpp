/*
 * Tests the pool's bound, deadlines and stopping with jobs that block on a Gate, so a test decides
 * how long workers stay busy. RunAsync gives each blocking Run call a thread of its own and
 * returns its outcome as a future. The tests first wait until the expected jobs have started or
 * are queued, then act, and open the gate to let the workers finish.
 */
#include "probe_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace orvalink::exporter {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A job that holds its worker until released.
class Gate {
 public:
  ProbePool::Job Job(std::string body) {
    return [this, body] {
      // Counted before the wait, so WaitStarted returns while the job still holds its worker.
      started_++;
      std::unique_lock<std::mutex> lock(mutex_);
      open_cv_.wait(lock, [&] { return open_; });
      return ProbePool::Answer{body, true};
    };
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The gate stays open: a job that starts later passes straight through, as the queued third
    // one does in the first test.
    open_ = true;
    open_cv_.notify_all();
  }
  int started() const { return started_; }
  void WaitStarted(int n) const {
    while (started_ < n) std::this_thread::sleep_for(milliseconds(1));
  }

 private:
  std::atomic<int> started_{0};
  std::mutex mutex_;
  std::condition_variable open_cv_;
  bool open_ = false;
};

struct Outcome {
  ProbePool::Result result;
  std::string body;
  bool refused;
};

std::future<Outcome> RunAsync(ProbePool* pool, ProbePool::Job job, Clock::time_point deadline) {
  // launch::async forces a new thread; a deferred call would not enter the pool until get().
  return std::async(std::launch::async, [=] {
    ProbePool::Answer answer;
    bool refused = false;
    ProbePool::Result result = pool->Run(job, deadline, &answer, &refused);
    return Outcome{result, answer.body, refused};
  });
}

TEST(ProbePoolTest, RunsUpToItsWorkersQueuesUpToItsLimitAndRefusesTheRest) {
  ProbePool pool(2, 1);
  Gate gate;
  Clock::time_point later = Clock::now() + std::chrono::seconds(60);
  auto first = RunAsync(&pool, gate.Job("a"), later);
  auto second = RunAsync(&pool, gate.Job("b"), later);
  // Both workers must be taken before the third probe comes, or which of the three queues would be
  // left to chance.
  gate.WaitStarted(2);
  auto third = RunAsync(&pool, gate.Job("c"), later);
  while (pool.counts().queued < 1) std::this_thread::sleep_for(milliseconds(1));

  ProbePool::Answer answer;
  bool refused = false;
  // Called on the test's own thread: with the gate closed, a probe that was queued instead of
  // refused would block here until its deadline.
  EXPECT_EQ(pool.Run(gate.Job("d"), later, &answer, &refused), ProbePool::Result::kNotStarted);
  EXPECT_TRUE(refused) << "two running and one queued: the fourth is refused at once";
  EXPECT_EQ(pool.counts().running, 2u);

  gate.Open();
  for (auto* future : {&first, &second, &third}) {
    Outcome outcome = future->get();
    EXPECT_EQ(outcome.result, ProbePool::Result::kDone);
    EXPECT_FALSE(outcome.refused);
  }
  EXPECT_EQ(gate.started(), 3);
}

TEST(ProbePoolTest, ADeadlineDropsAQueuedProbeAndLeavesARunningOneToFinish) {
  ProbePool pool(1, 4);
  Gate gate;
  auto running = RunAsync(&pool, gate.Job("slow"), Clock::now() + milliseconds(100));
  gate.WaitStarted(1);
  auto queued = RunAsync(&pool, gate.Job("never"), Clock::now() + milliseconds(50));

  // Returns at its 50 ms deadline although the worker is still held; Run itself takes the ticket
  // out of the queue.
  Outcome dropped = queued.get();
  EXPECT_EQ(dropped.result, ProbePool::Result::kNotStarted);
  EXPECT_FALSE(dropped.refused);
  Outcome late = running.get();
  EXPECT_EQ(late.result, ProbePool::Result::kLate);
  EXPECT_EQ(pool.counts().running, 1u) << "the late probe still holds its worker";
  EXPECT_EQ(pool.counts().queued, 0u);

  gate.Open();
  // Joins the worker, so the late job has left the gate before the count is read and the gate is
  // destroyed.
  pool.Stop();
  EXPECT_EQ(gate.started(), 1) << "the dropped probe never ran";
}

TEST(ProbePoolTest, StopDropsTheQueueAndRefusesNewProbes) {
  ProbePool pool(1, 4);
  Gate gate;
  Clock::time_point later = Clock::now() + std::chrono::seconds(60);
  auto running = RunAsync(&pool, gate.Job("a"), later);
  gate.WaitStarted(1);
  auto queued = RunAsync(&pool, gate.Job("b"), later);
  while (pool.counts().queued < 1) std::this_thread::sleep_for(milliseconds(1));

  // Stop blocks in join while the gate is closed, so it needs its own thread.
  auto stopped = std::async(std::launch::async, [&] { pool.Stop(); });
  EXPECT_EQ(queued.get().result, ProbePool::Result::kNotStarted)
      << "a queued probe is answered at once";
  // Opened only after the queued probe was answered, so no worker could have become free to run
  // it.
  gate.Open();
  stopped.get();
  EXPECT_EQ(running.get().result, ProbePool::Result::kDone) << "a running probe ends first";

  ProbePool::Answer answer;
  bool refused = false;
  EXPECT_EQ(pool.Run(gate.Job("c"), later, &answer, &refused), ProbePool::Result::kNotStarted);
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace orvalink::exporter
