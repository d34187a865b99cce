// The module under several threads at once, as a fleet host uses it: each
// thread creates its own provider and reads its own tree, with the first
// creation of all at the same moment. Nothing may see a half-started
// engine, and trees read side by side must read as one read alone does.
// Run under ThreadSanitizer too (the tsan preset's "threads" label).
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "agents/snmpsim_agent.h"
#include "host/settings_parent.h"
#include "module/module_fixture.h"
#include "module/tree_reading.h"
#include "platform/com_ptr.h"

namespace {

using module_test::LoadedModule;
using module_test::TreeReading;
using platform::ComPtr;

constexpr int kThreads = 8;

// The scalars of a new tree of module, columns counted; -1 when no tree
// came. Safe on any thread.
int ScalarsOfNewTree(const LoadedModule& module, HRESULT* hr) {
  ComPtr<IDSE_EP> provider;
  *hr = module->CreateProvider(provider.put());
  if (FAILED(*hr)) return -1;
  ComPtr<IDSE_EP_ITERATOR> schema;
  *hr = provider->GetSchema(schema.put());
  if (FAILED(*hr) || !schema) return -1;
  return static_cast<int>(module_test::ReadWholeTree(schema.get(), nullptr).scalarCount);
}

TEST(Threads, ConcurrentFirstCreationsAllSeeTheWholeSchema) {
  int whole = 0;
  {
    LoadedModule lone(module_test::DefaultMapFolder());
    ASSERT_TRUE(lone.loaded()) << lone.error();
    HRESULT hr = E_FAIL;
    whole = ScalarsOfNewTree(lone, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_GT(whole, 0);
  }
  // Each round a fresh module, whose first class object all threads ask
  // for at the same moment.
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LoadedModule module(module_test::DefaultMapFolder());
    ASSERT_TRUE(module.loaded()) << module.error();
    std::latch start(kThreads);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<int> scalars(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        scalars[t] = ScalarsOfNewTree(module, &results[t]);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(results[t], S_OK) << "thread " << t;
      EXPECT_EQ(scalars[t], whole) << "thread " << t;
    }
    EXPECT_EQ(module->CanUnloadNow(), S_OK);
  }
}

// A start that fails (no map files) fails the one request that made it;
// the others, also those that waited for it, get a provider whose schema
// is refused, as requests after a failed start do.
TEST(Threads, AFailedStartFailsOneRequestOnly) {
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LoadedModule module("");
    ASSERT_TRUE(module.loaded()) << module.error();
    std::latch start(kThreads);
    std::vector<HRESULT> created(kThreads, S_FALSE);
    std::vector<HRESULT> schemas(kThreads, S_FALSE);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        ComPtr<IDSE_EP> provider;
        created[t] = module->CreateProvider(provider.put());
        ComPtr<IDSE_EP_ITERATOR> schema;
        if (provider) schemas[t] = provider->GetSchema(schema.put());
      });
    }
    for (std::thread& thread : threads) thread.join();
    int failed = 0;
    for (int t = 0; t < kThreads; ++t) {
      if (created[t] == E_FAIL) {
        ++failed;
        continue;
      }
      EXPECT_EQ(created[t], S_OK) << "thread " << t;
      EXPECT_EQ(schemas[t], E_FAIL) << "thread " << t;
    }
    EXPECT_EQ(failed, 1);
  }
}

TEST(Threads, TreesOfTheirOwnReadAsOneReadAlone) {
  const std::string data = ORVALINK_SOURCE_DIR "/tests/data/elements/";
  auto agent = agents::SnmpsimAgent::FromFile("printer", data + "printer.snmprec");
  if (!agent->running()) GTEST_SKIP() << "snmpsimd: " << agent->error();
  LoadedModule module(data + "maps");
  ASSERT_TRUE(module.loaded()) << module.error();
  const host::DeviceSettings settings{
      .address = agent->address(), .readCommunity = "printer", .timeout = 100, .retries = 1};

  // A tree read again starts from where the last read left its cursors:
  // read i of each thread is held against read i of a tree read alone.
  constexpr int kReads = 100;
  std::vector<TreeReading> lone;
  {
    ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(settings);
    ComPtr<IDSE_EP_ITERATOR> schema = module.Schema();
    for (int i = 0; i < kReads; ++i) {
      lone.push_back(module_test::ReadWholeTree(schema.get(), parent->element()));
      ASSERT_EQ(lone.back().completes, 1u);
      ASSERT_EQ(lone.back().topState, DSE_ELEMENT_NO_ERROR);
    }
  }

  std::latch start(kThreads);
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::string>& failed = failures[t];
      start.arrive_and_wait();
      ComPtr<IDSE_EP> provider;
      ComPtr<IDSE_EP_ITERATOR> schema;
      if (FAILED(module->CreateProvider(provider.put())) ||
          FAILED(provider->GetSchema(schema.put()))) {
        failed.push_back("no tree");
        return;
      }
      ComPtr<host::SettingsParent> parent = host::SettingsParent::Create(settings);
      for (int i = 0; i < kReads && failed.size() < 10; ++i) {
        const TreeReading read = module_test::ReadWholeTree(schema.get(), parent->element());
        const std::string at = "read " + std::to_string(i) + ": ";
        if (read.completes != 1) {
          failed.push_back(at + std::to_string(read.completes) + " Completes");
        }
        for (const std::string& difference : module_test::Differences(lone[i], read)) {
          failed.push_back(at + difference);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (const std::string& failure : failures[t])
      ADD_FAILURE() << "thread " << t << ", " << failure;
  }
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

}  // namespace
