// The engine's life (Initialise, Shutdown, the accessors) and its worker
// thread serving the request queue while requests are queued.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agents/fault_agent.h"
#include "engine/engine_core.h"
#include "engine_fixture.h"
#include "paths/module_path.h"
#include "schema/element_definition.h"

namespace engine_test {
namespace {

using orvalink::SnmpCall;
using orvalink::SnmpOperation;
using orvalink::ValueLists;

// A code that names no operation: the worker serves it as nothing.
constexpr auto kUnknownOperation = static_cast<SnmpOperation>(7);

// Polls until done() holds or about five seconds passed.
template <typename Done>
bool Eventually(Done done) {
  for (int i = 0; i < 500 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

std::string FixtureMaps(const char* name) {
  return std::string(ORVALINK_SOURCE_DIR) + "/tests/data/maps/" + name;
}

TEST(EngineLifeTest, NeverStartedEngineHasNothing) {
  {
    ProviderEngine engine;
    EXPECT_EQ(engine.Root().definition(), nullptr);
    EXPECT_EQ(engine.Schema(), nullptr);
    EXPECT_EQ(engine.FindDefinition(12), nullptr);
    EXPECT_FALSE(engine.Enqueue(kUnknownOperation, SnmpCall{}, nullptr, nullptr));
    ValueLists lists;
    orvalink::SnmpOutcome outcome = orvalink::SnmpOutcome::kSuccess;
    EXPECT_EQ(
        engine.SnmpGet({"1.3.6.1.2.1.1.5.0", "127.0.0.1", "harbor", 1, 0, 4}, &lists, &outcome), 0);
    EXPECT_EQ(outcome, orvalink::SnmpOutcome::kTransportError);
    engine.Shutdown();
  }
  EXPECT_EQ(orvalink::LiveEngineCores(), 0);
}

TEST(EngineLifeTest, StartsOnTheMapFiles) {
  {
    StartedEngine engine;
    ASSERT_EQ(engine.result(), S_OK);
    EXPECT_FALSE(engine->Running());  // no thread until a request is queued
    ASSERT_NE(engine->Root().definition(), nullptr);
    EXPECT_EQ(engine->Root().definition()->id, 1);
    EXPECT_EQ(engine->Schema()->Count(), 11u);
    std::unique_ptr<orvalink::DefinitionNode> column = engine->FindDefinition(12);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->definition()->id, 12);
    EXPECT_EQ(column->parent(), nullptr);  // a copy of its own
    EXPECT_EQ(engine->FindDefinition(4242), nullptr);
    EXPECT_EQ(engine->LastSnmpStatus(), 0);
    engine->Shutdown();
    EXPECT_FALSE(engine->Running());
    EXPECT_FALSE(engine->Enqueue(kUnknownOperation, SnmpCall{}, nullptr, nullptr));
  }
  EXPECT_EQ(orvalink::LiveEngineCores(), 0);
}

TEST(EngineLifeTest, StartsOnTheMapFilesBesideTheModule) {
  // The module hands the engine its own folder. Without a module handle the
  // module is the test program, and the build puts the default map files
  // beside every program.
  std::string beside = std::string(ORVALINK_BINARY_DIR) + "/bin/HRMap.txt";
  if (FILE* file = std::fopen(beside.c_str(), "r")) {
    std::fclose(file);
  } else {
    GTEST_SKIP() << "no map files beside the test program (" << beside << ")";
  }
  std::string folder;
  ASSERT_TRUE(orvalink::ModuleDirectory(nullptr, &folder));
  ProviderEngine engine;
  ASSERT_EQ(engine.Initialise(folder.c_str()), S_OK);
  ASSERT_NE(engine.Root().definition(), nullptr);
  EXPECT_GT(engine.Schema()->Count(), 100u);
  engine.Shutdown();
}

TEST(EngineLifeTest, MissingMapFileFailsAndKeepsWhatWasRead) {
  ProviderEngine engine;
  EXPECT_EQ(engine.Initialise(FixtureMaps("missing_second").c_str()), E_FAIL);
  EXPECT_FALSE(engine.Running());
  ASSERT_NE(engine.Schema(), nullptr);
  EXPECT_GT(engine.Schema()->Count(), 0u);  // the first file's definitions
  EXPECT_EQ(engine.Root().definition(), nullptr);
  EXPECT_EQ(engine.FindDefinition(engine.Schema()->At(0).id), nullptr);
  EXPECT_FALSE(engine.Enqueue(kUnknownOperation, SnmpCall{}, nullptr, nullptr));
  engine.Shutdown();  // nothing to stop
}

TEST(RequestTest, TextsAreCopiedWholeOrRefused) {
  orvalink::SnmpRequest request;
  ASSERT_TRUE(orvalink::MakeRequest(SnmpOperation::kGet, {nullptr, nullptr, nullptr, 100, 2, 4},
                                    nullptr, nullptr, &request));
  EXPECT_STREQ(request.oidText, "");
  EXPECT_STREQ(request.address, "");
  EXPECT_STREQ(request.community, "");
  EXPECT_EQ(request.timeout, 100);

  std::string longest(kTextFieldSize - 1, 'c');
  ASSERT_TRUE(orvalink::MakeRequest(SnmpOperation::kGet,
                                    {"1.3.6.1.2.1.1.5.0", "printer:1161", longest.c_str(), 0, 0, 0},
                                    nullptr, nullptr, &request));
  EXPECT_EQ(request.community, longest);
  EXPECT_STREQ(request.address, "printer:1161");

  std::string tooLong(kTextFieldSize, '1');
  orvalink::SnmpRequest untouched;
  EXPECT_FALSE(orvalink::MakeRequest(SnmpOperation::kGet,
                                     {tooLong.c_str(), nullptr, nullptr, 0, 0, 0}, nullptr, nullptr,
                                     &untouched));
  EXPECT_STREQ(untouched.oidText, "");
}

constexpr char kGetRecording[] = "get";
using WorkerTest = RecordingTest<kGetRecording>;

TEST_F(WorkerTest, ServesQueuedRequestsInOrderAndEndsWithTheQueue) {
  std::vector<int> order;
  std::mutex orderLock;
  CountingCallback get(1, &order, &orderLock), unknown(2, &order, &orderLock),
      walk(3, &order, &orderLock), set(4, &order, &orderLock);
  ValueLists getLists, walkLists, setLists;
  setLists[0].push_back(IntegerRecord(1, false));  // nothing marked: nothing sent
  const std::string agentAddress = agent_->address();
  const char* address = agentAddress.c_str();
  const char* community = agent_->community().c_str();
  // All queued while the worker waits, then one wake-up.
  ASSERT_TRUE(engine_->Enqueue(SnmpOperation::kGet,
                               {"1.3.6.1.4.1.99998.1.1.0", address, community, kTimeout, kRetries,
                                orvalink::kMapSyntaxInteger},
                               &getLists, &get));
  ASSERT_TRUE(engine_->Enqueue(kUnknownOperation,
                               {"1.3.6.1.4.1.99998.1.1.0", address, community, kTimeout, kRetries,
                                orvalink::kMapSyntaxInteger},
                               &getLists, &unknown));
  ASSERT_TRUE(engine_->Enqueue(
      SnmpOperation::kWalk,
      {"1.3.6.1.4.1.99998.1", address, community, kTimeout, kRetries, orvalink::kMapSyntaxInteger},
      &walkLists, &walk));
  ASSERT_TRUE(engine_->Enqueue(SnmpOperation::kSet,
                               {"1.3.6.1.4.1.99998.1.1.0", address, community, kTimeout, kRetries,
                                orvalink::kMapSyntaxInteger},
                               &setLists, &set));
  EXPECT_FALSE(engine_->Running());  // queued, not yet served
  ASSERT_TRUE(engine_->WakeWorker());
  ASSERT_TRUE(Eventually([&] { return set.calls == 1; }));
  // With the queue done the worker ends; the next request starts another.
  EXPECT_TRUE(Eventually([&] { return !engine_->Running(); }));
  CountingCallback again(5, &order, &orderLock);
  ASSERT_TRUE(engine_->Enqueue(kUnknownOperation, SnmpCall{}, nullptr, &again));
  ASSERT_TRUE(engine_->WakeWorker());
  ASSERT_TRUE(Eventually([&] { return again.calls == 1; }));
  engine_->Shutdown();

  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  for (CountingCallback* callback : {&get, &unknown, &walk, &set}) {
    EXPECT_EQ(callback->calls, 1);
    EXPECT_EQ(callback->nonNullArguments, 0);
  }
  EXPECT_EQ(IntegersOf(getLists[0]), std::vector<int32_t>{-5});  // code 7 added nothing
  // Every object of the recording, in list 1 in walk order: none is dropped,
  // and grouping is the table's concern.
  ASSERT_GT(walkLists[0].size(), 10u);
  EXPECT_EQ(orvalink::OidText(walkLists[0][0].instance), "1.0");
  EXPECT_EQ(orvalink::OidText(walkLists[0][9].instance), "11.0");  // there is no .10
  for (size_t k = 1; k < walkLists.size(); ++k) EXPECT_TRUE(walkLists[k].empty());
}

TEST(WorkerFaultTest, UnknownCodeIsToldWithoutTraffic) {
  agents::FaultAgent agent(Silent());
  ASSERT_TRUE(agent.running());
  StartedEngine engine;
  ASSERT_EQ(engine.result(), S_OK);
  CountingCallback callback;
  ValueLists lists;
  ASSERT_TRUE(engine->Enqueue(kUnknownOperation,
                              {"1.3.6.1.2.1.1.5.0", agent.address().c_str(), "harbor", kTimeout,
                               kRetries, orvalink::kMapSyntaxInteger},
                              &lists, &callback));
  engine->WakeWorker();
  EXPECT_TRUE(Eventually([&] { return callback.calls == 1; }));
  EXPECT_EQ(agent.requests_received(), 0);
}

TEST(WorkerFaultTest, TheStopRequestEndsTheWorkerThatTakesIt) {
  StartedEngine engine;
  ASSERT_EQ(engine.result(), S_OK);
  CountingCallback behind;
  ASSERT_TRUE(engine->Enqueue(SnmpOperation::kStop, SnmpCall{}, nullptr, nullptr));
  ASSERT_TRUE(engine->Enqueue(kUnknownOperation, SnmpCall{}, nullptr, &behind));
  ASSERT_TRUE(engine->WakeWorker());
  ASSERT_TRUE(Eventually([&] { return !engine->Running(); }));
  EXPECT_EQ(behind.calls, 0);
  // What waits behind the stop is served by the next worker.
  ASSERT_TRUE(engine->WakeWorker());
  EXPECT_TRUE(Eventually([&] { return behind.calls == 1; }));
}

// What a busy worker still uses after Shutdown gave up waiting: the lists
// and the completion target belong to whoever queued the request.
struct Requester {
  ValueLists lists;
  CountingCallback callback;
};

TEST(WorkerFaultTest, ShutdownAndTheEnginesEndDoNotWaitForABusyWorker) {
  agents::FaultAgent agent(Silent());
  ASSERT_TRUE(agent.running());
  auto requester = std::make_unique<Requester>();
  auto engine = std::make_unique<ProviderEngine>();
  ASSERT_EQ(engine->Initialise(DataPath("maps").c_str()), S_OK);
  // Two seconds of silence.
  ASSERT_TRUE(engine->Enqueue(SnmpOperation::kGet,
                              {"1.3.6.1.2.1.1.5.0", agent.address().c_str(), "harbor", 200, 0,
                               orvalink::kMapSyntaxOctetString},
                              &requester->lists, &requester->callback));
  engine->WakeWorker();
  ASSERT_TRUE(Eventually([&] { return agent.requests_received() == 1; }));

  engine->Shutdown();
  EXPECT_FALSE(engine->Enqueue(kUnknownOperation, SnmpCall{}, nullptr, nullptr));
  engine.reset();
  EXPECT_EQ(requester->callback.calls, 0);    // neither waited for the exchange
  EXPECT_EQ(orvalink::LiveEngineCores(), 1);  // the worker still holds the session

  EXPECT_TRUE(Eventually([&] { return requester->callback.calls == 1; }));
  EXPECT_TRUE(Eventually([] { return orvalink::LiveEngineCores() == 0; }));
  EXPECT_TRUE(requester->lists[0].empty());
}

}  // namespace
}  // namespace engine_test
