/*
 * Takes a probe from its query values to an HTTP answer. Probe checks the request on the caller's
 * thread and hands ReadPrinter to the pool, which opens the device, reads the printer series or a
 * configured module, and formats the metrics. Both work to one deadline, counted from the moment
 * Probe began, so time spent in the queue shortens the read. Whatever the pool reports is then
 * mapped to a status, a body and a ProbeResult.
 */
#include "probe_service.h"

#include "device/device.h"
#include "device/printer_status.h"
#include "device/read_outcome.h"
#include "host/variant.h"
#include "probe_metrics.h"
#include "probe_request.h"

namespace orvalink::exporter {
namespace {

using Clock = std::chrono::steady_clock;

// What the answer needs after the read: formatting and sending.
constexpr std::chrono::milliseconds kAnswerTime{50};

// The content type of Prometheus's text exposition format.
constexpr char kTextFormat[] = "text/plain; version=0.0.4; charset=utf-8";

ProbeAnswer BadRequest(std::string message) {
  return {
      400, "text/plain; charset=utf-8", std::move(message) + "\n", ProbeResult::kBadRequest, {}};
}

}  // namespace

const char* ProbeResultName(ProbeResult result) {
  switch (result) {
    case ProbeResult::kUp: return "up";
    case ProbeResult::kDown: return "down";
    case ProbeResult::kLate: return "late";
    case ProbeResult::kBusy: return "busy";
    case ProbeResult::kBadRequest: return "bad_request";
    // kCount is the number of results, not a result, and has no name.
    case ProbeResult::kCount: break;
  }
  return "";
}

// pool_ is the last member, so it is destroyed first and joins its workers while the references
// they use are still there.
ProbeService::ProbeService(const cli::Configuration& config, host::ProviderModule* module,
                           const cli::LabelTable& labels, size_t workers, size_t queueLimit)
    : config_(config), module_(module), labels_(labels), pool_(workers, queueLimit) {}

// Runs on a worker. Reading must end kAnswerTime before the deadline: with a budget of 9500 ms it
// has until 9450 ms, and the rest is for formatting.
ProbePool::Answer ProbeService::ReadPrinter(const std::string& address, const cli::Auth& auth,
                                            const cli::ExporterModule* module,
                                            Clock::time_point start,
                                            Clock::time_point deadline) const {
  host::DeviceSettings device;
  std::string error;
  ProbeOutcome outcome;
  cli::Device tree;
  if (cli::DeviceSettingsFor(address, {}, &auth, &device, &error) &&
      cli::OpenDeviceFrom(module_, device, &tree, &error)) {
    // Asking once more over SNMPv1 takes at most every try of one request.
    const auto oneRequest =
        std::chrono::milliseconds(int64_t{auth.timeout} * 10 * (auth.retries + 1));
    cli::ReadTally tally;
    if (module != nullptr) {
      outcome.module = true;
      ModuleReadResult read = ReadModule(&tree, *module, labels_, deadline - kAnswerTime);
      // The module cannot be read as configured: the fault flag makes Probe answer 500. The tree
      // is closed here because this return passes by the Close below.
      if (!read.error.empty()) {
        tree.Close();
        return {read.error, false, true, ""};
      }
      outcome.moduleAnswered = read.answered;
      outcome.samples = std::move(read.samples);
      tally = read.tally;
    } else {
      cli::StatusReadLimits limits{deadline - kAnswerTime, auth.timeout, auth.retries};
      outcome.status = cli::ReadPrinterStatus(&tree, labels_, limits);
      tally = outcome.status.tally;
    }
    // The last argument says whether one more request would fit. A timeout of 100 with 2 retries
    // makes oneRequest 100 * 10 * 3 = 3000 ms, so with reading allowed until 9450 ms this must be
    // before 6450 ms.
    outcome.read =
        cli::OutcomeOfRead(&tree, tally, Clock::now() + oneRequest < deadline - kAnswerTime);
  } else {
    outcome.read = cli::NoProviderOutcome(error);
  }
  bool up = outcome.module ? outcome.moduleAnswered : outcome.status.answered;
  // Asked before the tree is closed, and only for a printer that did not answer; null becomes an
  // empty reason.
  const char* refused = up ? nullptr : cli::SecurityRefusalReason(tree);
  tree.Close();
  outcome.requests = outcome.status.requests;
  // start was taken in Probe, so the duration includes the wait for a worker.
  outcome.duration = Clock::now() - start;
  return {ProbeMetricsText(outcome), up, false, refused != nullptr ? refused : ""};
}

ProbeAnswer ProbeService::Probe(std::string_view target, std::string_view authName,
                                std::optional<std::string_view> scrapeTimeoutHeader,
                                std::string_view moduleName) {
  Clock::time_point start = Clock::now();
  std::string address;
  std::string error;
  // These checks come before the pool, so a malformed request never takes a worker or a place in
  // the queue.
  if (!ParseProbeTarget(target, &address, &error)) return BadRequest(error);
  const cli::Auth* auth = config_.Find(authName);
  if (auth == nullptr) {
    return BadRequest(authName.empty()
                          ? "no auth given and the configuration names no default_auth: "
                            "/probe?target=HOST[:PORT]&auth=NAME"
                          : "no auth of that name in the configuration");
  }
  const cli::ExporterModule* module = nullptr;
  // An empty name and the built-in one leave module null, which makes ReadPrinter read the printer
  // series.
  if (!moduleName.empty() && moduleName != cli::kPrinterModule) {
    auto found = config_.modules.find(moduleName);
    if (found == config_.modules.end())
      return BadRequest("no module of that name in the configuration (printer is built in)");
    module = &found->second;
  }
  Clock::time_point deadline = start + ProbeBudget(scrapeTimeoutHeader);

  ProbePool::Answer reply;
  bool refused = false;
  // The job can outlive this call when the probe is late, so it captures copies: the address by
  // value, and pointers into config_, which outlives the pool. Run, not the job, fills reply, so
  // no worker writes to this stack frame.
  ProbePool::Result result =
      pool_.Run([=, this] { return ReadPrinter(address, *auth, module, start, deadline); },
                deadline, &reply, &refused);
  ProbeAnswer answer;
  answer.duration = Clock::now() - start;
  switch (result) {
    case ProbePool::Result::kDone:
      // Answered with 500 but counted as a bad request; the body is the reason in plain text, not
      // metrics.
      if (reply.fault) {
        answer.httpStatus = 500;
        answer.contentType = "text/plain; charset=utf-8";
        answer.body = reply.body + "\n";
        answer.result = ProbeResult::kBadRequest;
        return answer;
      }
      // A printer that is down still gets status 200, so that Prometheus stores its orvalink_up 0.
      answer.contentType = kTextFormat;
      answer.body = std::move(reply.body);
      answer.result = reply.up ? ProbeResult::kUp : ProbeResult::kDown;
      answer.reason = std::move(reply.reason);
      return answer;
    case ProbePool::Result::kLate: {
      // The worker is still reading and its text will be thrown away, so the metrics are made here
      // from an empty, unfinished outcome.
      ProbeOutcome late;
      late.finished = false;
      late.duration = answer.duration;
      answer.contentType = kTextFormat;
      answer.body = ProbeMetricsText(late);
      answer.result = ProbeResult::kLate;
      return answer;
    }
    case ProbePool::Result::kNotStarted: break;
  }
  // Reached when the job never started; refused tells a full queue or a stopped pool from a wait
  // that ended without a worker.
  answer.httpStatus = 503;
  answer.contentType = "text/plain; charset=utf-8";
  answer.body = refused ? "too many probes at once: every worker is busy and the queue is full\n"
                        : "no worker was free within the scrape timeout\n";
  answer.result = ProbeResult::kBusy;
  return answer;
}

}  // namespace orvalink::exporter
