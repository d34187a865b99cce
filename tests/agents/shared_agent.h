// SharedAgent<Agent>: one agent (SnmpdAgent, SnmpsimAgent, ...) shared by
// the tests of a suite or the benchmarks of a program, where starting one
// per test would cost more than the test. The agent is made by the start
// function at the first use and lives until Stop() or the end of the
// program; a use after Stop() starts a new one.
//
// A suite holds one as a static member and stops it when the suite ends:
//
//   class DemoTest : public ::testing::Test {
//    protected:
//     static void TearDownTestSuite() { agent_.Stop(); }
//     void SetUp() override {
//       if (!agent_->running()) GTEST_SKIP() << agent_->error();
//     }
//     static inline agents::SharedAgent<agents::SnmpsimAgent> agent_{
//         [] { return agents::SnmpsimAgent::FromFile("demo", path); }};
//   };
//
// The SharedAgent owns its agent. Any thread may use it; the agent is made
// once, under a lock, however many threads ask for it first.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace agents {

template <typename Agent>
class SharedAgent {
 public:
  using StartFunction = std::function<std::unique_ptr<Agent>()>;

  // REQUIRES: start returns a non-null agent (running or not: the agent
  // itself says whether it runs and why not).
  explicit SharedAgent(StartFunction start) : start_(std::move(start)) {}
  SharedAgent(const SharedAgent&) = delete;
  SharedAgent& operator=(const SharedAgent&) = delete;

  // The agent, started now if it is not yet. Valid until Stop().
  Agent* get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!agent_) agent_ = start_();
    return agent_.get();
  }
  Agent* operator->() { return get(); }
  Agent& operator*() { return *get(); }

  // Stops the agent, if one was started; the next use starts a new one.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    agent_.reset();
  }

 private:
  StartFunction start_;
  std::mutex mutex_;
  std::unique_ptr<Agent> agent_;
};

}  // namespace agents
