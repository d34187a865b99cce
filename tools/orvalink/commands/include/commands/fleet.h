// The fleet: a command run for many devices at once. The devices come from
// --device options and a devices file; RunInOrder reads them on a bounded
// number of threads and hands their results back in the order given, so a
// fleet's output reads as the same devices read one after the other.
//
// The devices file is device/devices_file.h's. RunInOrder's jobs run on its
// threads and everything else on the caller's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/configuration.h"
#include "device/devices_file.h"
#include "output/command_output.h"

namespace orvalink::cli {

struct Options;

// Runs a command for every device of options (those of --device, then those
// of --devices) on up to options.parallel threads, each device with a tree
// of its own (perDevice opens its own device, on its thread), and prints
// each device's output whole, in the order given; a device that failed
// without output prints, with --json, a line {"device", "outcome":
// "failed", "exit", "message"}. A device's auth gives it the community,
// SNMP version, timeout and retries of the configuration (--snmp-version,
// --timeout and --retries still win). The devices, the configuration, the module and the elements
// named are checked before any device is read. perDevice gets the device's
// auth, null for none. Returns the highest exit status of the devices.
ExitCode RunForDevices(const Options& options,
                       const std::function<ExitCode(const Options&, const std::string& device,
                                                    const Auth* auth)>& perDevice);

// Runs job(i) for i in [0, count) on min(parallel, count) threads and calls
// emit(i, result) on the calling thread for each i in order, as soon as it
// and every one before it are done; progress(done) there too, after each
// emit. REQUIRES: parallel >= 1.
template <typename Result>
void RunInOrder(size_t count, size_t parallel, const std::function<Result(size_t)>& job,
                const std::function<void(size_t, Result&)>& emit,
                const std::function<void(size_t)>& progress) {
  std::vector<std::optional<Result>> results(count);
  std::mutex mutex;
  std::condition_variable ready;
  size_t next = 0;
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::min(parallel, count); ++t) {
    threads.emplace_back([&] {
      while (true) {
        size_t i;
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (next >= count) return;
          i = next++;
        }
        Result result = job(i);
        std::lock_guard<std::mutex> lock(mutex);
        results[i] = std::move(result);
        ready.notify_all();
      }
    });
  }
  for (size_t i = 0; i < count; ++i) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return results[i].has_value(); });
    Result result = std::move(*results[i]);
    results[i].reset();
    lock.unlock();
    emit(i, result);
    if (progress) progress(i + 1);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace orvalink::cli
