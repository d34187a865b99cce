// ProbeService: one probe of one printer, from the query of a /probe
// request to the answer the exporter sends. It checks the target and the
// auth name, reads the printer's status on a worker of its ProbePool within
// the probe's time, and writes the metrics.
//
// The service owns its pool; the module, the labels and the
// configuration are the exporter's and must outlive it. Each probe opens
// a device tree of its own on its worker thread and closes it there.
// Thread-safe: Probe is called from the HTTP server's threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/configuration.h"
#include "host/provider_module.h"
#include "probe_pool.h"

namespace orvalink::cli {
class LabelTable;
}  // namespace orvalink::cli

namespace orvalink::exporter {

// How probes ended, for the exporter's own metrics.
enum class ProbeResult { kUp, kDown, kLate, kBusy, kBadRequest, kCount };
const char* ProbeResultName(ProbeResult result);

struct ProbeAnswer {
  int httpStatus = 200;
  std::string contentType;
  std::string body;
  ProbeResult result = ProbeResult::kUp;
  // For a probe that ended down because the printer refused the auth's
  // SNMPv3 user: why ("authentication_failed", ...); empty otherwise.
  std::string reason{};
  std::chrono::duration<double> duration{0};
};

class ProbeService {
 public:
  ProbeService(const cli::Configuration& config, host::ProviderModule* module,
               const cli::LabelTable& labels, size_t workers, size_t queueLimit);
  ProbeService(const ProbeService&) = delete;
  ProbeService& operator=(const ProbeService&) = delete;

  // Probes target with the settings of the auth named (empty: the
  // configuration's default). 400 for a malformed target or an unknown
  // auth, 503 when the pool refused the probe or no worker was free in
  // time, else 200 with the probe's metrics (orvalink_up 0 for a printer
  // that did not answer in time).
  // moduleName names the module of the configuration whose elements to
  // publish; empty or "printer": the printer series. An unknown module is
  // a 400, one whose elements the map files do not hold a 500.
  ProbeAnswer Probe(std::string_view target, std::string_view authName,
                    std::optional<std::string_view> scrapeTimeoutHeader,
                    std::string_view moduleName = {});

  // Refuses new probes and waits for the running ones (ProbePool::Stop).
  void Stop() { pool_.Stop(); }
  const ProbePool& pool() const { return pool_; }

 private:
  ProbePool::Answer ReadPrinter(const std::string& address, const cli::Auth& auth,
                                const cli::ExporterModule* module,
                                std::chrono::steady_clock::time_point start,
                                std::chrono::steady_clock::time_point deadline) const;

  const cli::Configuration& config_;
  host::ProviderModule* module_;
  const cli::LabelTable& labels_;
  ProbePool pool_;
};

}  // namespace orvalink::exporter
