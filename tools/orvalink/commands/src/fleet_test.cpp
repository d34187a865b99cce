/*
 * Tests the devices file parser and the ordered parallel runner. Parser tests compare addresses,
 * auth names and recorded positions, or look for the line number and reason in an error. The
 * runner test makes later items finish sooner, then checks that results still come out in order
 * and that the number running at once stays within the bound.
 */
#include "commands/fleet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvalink::cli {
namespace {

using ::testing::HasSubstr;

TEST(FleetTest, DevicesFilesListAddressesWithTheirAuths) {
  std::vector<FleetDevice> devices;
  std::string error;
  ASSERT_TRUE(
      ParseDevicesFile("# the second floor\n"
                       "192.0.2.10\n"
                       "  printer-3.example:1161   auth=office  # colour\n"
                       "\r\n"
                       "[2001:db8::5]:161\tauth=lab.v2\r\n"
                       "192.0.2.11",
                       "site.txt", &devices, &error))
      << error;
  // Six lines give four devices: the comment and the blank line are skipped but still counted,
  // which is why the third device is at site.txt:5.
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[0].address, "192.0.2.10");
  EXPECT_EQ(devices[0].auth, "");
  EXPECT_EQ(devices[0].where, "site.txt:2");
  EXPECT_EQ(devices[1].address, "printer-3.example:1161");
  EXPECT_EQ(devices[1].auth, "office");
  EXPECT_EQ(devices[2].address, "[2001:db8::5]:161");
  EXPECT_EQ(devices[2].auth, "lab.v2");
  EXPECT_EQ(devices[2].where, "site.txt:5");
  EXPECT_EQ(devices[3].address, "192.0.2.11") << "the last line needs no line end";
}

TEST(FleetTest, ABadLineIsNamedWithItsLine) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"192.0.2.10\n192.0.2.300\n", "site.txt:2: "},  // no IPv4 address
      {"printer:99999\n", "site.txt:1: "},            // no port
      {"192.0.2.10 community=public\n", "site.txt:1: after the address only auth=NAME"},
      {"192.0.2.10 auth=a auth=b\n",
       "site.txt:1: after the address only auth=NAME may follow, once"},
      {"192.0.2.10 auth=\n", "site.txt:1: an auth name is"},
      {"192.0.2.10 auth=x/y\n", "site.txt:1: an auth name is"},
      {"192.0.2.10 192.0.2.11\n", "site.txt:1: after the address"},
  };
  // The first row's fault is on its second line, after a valid one, so the reported number must
  // follow the line and not the start of the file.
  for (const Case& c : cases) {
    std::vector<FleetDevice> devices;
    std::string error;
    EXPECT_FALSE(ParseDevicesFile(c.text, "site.txt", &devices, &error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.fault)) << c.text;
    EXPECT_THAT(error, ::testing::Not(HasSubstr("public")))
        << "a community typed in the file is not repeated";
  }
}

TEST(FleetTest, RunInOrderEmitsInOrderWhileRunningUpToItsBound) {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::vector<size_t> emitted;
  std::vector<size_t> progress;
  RunInOrder<size_t>(
      20, 4,
      [&](size_t i) {
        int now = ++running;
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once another thread has stored a value at least as high.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Later devices end first: order must come from the runner.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 - i));
        // Lowered only after the sleep, so that overlapping runs are counted together.
        --running;
        return i * 10;
      },
      [&](size_t i, size_t& result) {
        EXPECT_EQ(result, i * 10);
        emitted.push_back(i);
      },
      [&](size_t done) { progress.push_back(done); });
  ASSERT_EQ(emitted.size(), 20u);
  for (size_t i = 0; i < emitted.size(); ++i) {
    EXPECT_EQ(emitted[i], i);
    // Progress counts finished items from 1, so entry 0 is 1 and entry 19 is 20.
    EXPECT_EQ(progress[i], i + 1);
  }
  EXPECT_LE(most.load(), 4);
  // The upper bound alone would also hold for a runner that takes one device at a time.
  EXPECT_GE(most.load(), 2) << "devices ran side by side";
}

}  // namespace
}  // namespace orvalink::cli
