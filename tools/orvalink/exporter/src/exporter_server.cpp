/*
 * Answers probes, the exporter's own metrics and a small form page over HTTP. Construction sets up
 * the metric series and the routes, Bind takes the port, Serve runs the accept loop on the calling
 * thread, and Stop, which the signal watcher calls from its own thread, ends it. A request passes
 * the method check first, then its route; a probe goes on to the probe service, and its answer is
 * both counted and copied into the response. The handlers share one Impl, which holds the server,
 * the registry and the metrics.
 */
#include "exporter_server.h"

#include <httplib.h>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "http_gate.h"
#include "probe_request.h"
#include "probe_service.h"

namespace orvalink::exporter {
namespace {

// HTTP threads beyond the probes the pool runs and queues: /metrics, the
// page, and refusing probes at once while the pool is full.
constexpr size_t kSpareHttpThreads = 8;

// The methods every path answers; any other gets 405 naming them.
constexpr char kAllowedMethods[] = "GET, HEAD";

// The form's field names, target and auth, are the query parameters HandleProbe reads, so they
// have to change together.
constexpr char kIndexPage[] = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>orvalink exporter</title></head>
<body>
<h1>orvalink exporter</h1>
<p>Printer status over SNMP, for Prometheus.</p>
<form action="/probe" method="get">
<label>Target <input type="text" name="target" placeholder="192.0.2.10 or printer.example:161"></label>
<label>Auth <input type="text" name="auth" placeholder="a name from the configuration"></label>
<input type="submit" value="Probe">
</form>
<p><a href="/metrics">The exporter's own metrics</a></p>
</body>
</html>
)";

}  // namespace

struct ExporterServer::Impl {
  explicit Impl(ProbeService* service)
      : service(service),
        probes(prometheus::BuildCounter()
                   .Name("orvalink_exporter_probes_total")
                   .Help("Probes answered, by how they ended: up, down (no answer), late (the "
                         "deadline came "
                         "first), busy (refused: 503), bad_request (400)")
                   .Register(*registry)),
        durations(prometheus::BuildHistogram()
                      .Name("orvalink_exporter_probe_duration_seconds")
                      .Help("How long probes took to answer, refused ones included")
                      .Register(*registry)),
        refusals(prometheus::BuildCounter()
                     .Name("orvalink_exporter_probe_refusals_total")
                     .Help("Probes that ended down because the printer refused the auth's "
                           "SNMPv3 user, by why: authentication_failed, privacy_failed, "
                           "unknown_user, unsupported_security_level, unknown_engine, "
                           "not_in_time_window")
                     .Register(*registry)),
        load(prometheus::BuildGauge()
                 .Name("orvalink_exporter_probes")
                 .Help("Probes running on a worker, waiting in the queue, and the limits of both")
                 .Register(*registry)) {
    // Creating one counter per result now makes each series show 0 before its first probe. The
    // array is indexed by the enum value, so kCount has to stay last and the values without gaps.
    for (size_t i = 0; i < static_cast<size_t>(ProbeResult::kCount); ++i) {
      results[i] = &probes.Add({{"result", ProbeResultName(static_cast<ProbeResult>(i))}});
    }
    // Bounds are inclusive upper limits in rising order, and the library adds the +Inf bucket: 0.3
    // s is first counted under 0.5, 40 s only under +Inf.
    duration = &durations.Add(
        {}, prometheus::Histogram::BucketBoundaries{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30});
    running = &load.Add({{"state", "running"}});
    queued = &load.Add({{"state", "queued"}});
    load.Add({{"state", "workers"}}).Set(static_cast<double>(service->pool().workers()));
    load.Add({{"state", "queue_limit"}}).Set(static_cast<double>(service->pool().queueLimit()));
  }

  void HandleProbe(const httplib::Request& request, httplib::Response& response) {
    // get_param_value returns the first match by default, so a second target would be dropped
    // without notice; it is refused before the service sees it. The refusal is still counted, with
    // a duration of 0, to keep the counter total and the histogram count in step.
    if (std::string repeated = RepeatedQueryParameter(request.target); !repeated.empty()) {
      results[static_cast<size_t>(ProbeResult::kBadRequest)]->Increment();
      duration->Observe(0);
      response.status = 400;
      response.set_content("the parameter " + repeated + " is given more than once\n",
                           "text/plain; charset=utf-8");
      return;
    }
    // Stays empty when the header is absent, which Probe can tell from a header with an empty
    // value. A missing query parameter, by contrast, reaches Probe as an empty string.
    std::optional<std::string> header;
    if (request.has_header("X-Prometheus-Scrape-Timeout-Seconds")) {
      header = request.get_header_value("X-Prometheus-Scrape-Timeout-Seconds");
    }
    ProbeAnswer answer =
        service->Probe(request.get_param_value("target"), request.get_param_value("auth"), header,
                       request.get_param_value("module"));
    results[static_cast<size_t>(answer.result)]->Increment();
    // Add returns the existing counter when the labels match, so a reason's series appears with
    // its first refusal and grows after that.
    if (!answer.reason.empty()) refusals.Add({{"reason", answer.reason}}).Increment();
    duration->Observe(answer.duration.count());
    response.status = answer.httpStatus;
    response.set_content(answer.body, answer.contentType.c_str());
  }

  void HandleMetrics(httplib::Response& response) {
    // The two gauges are brought up to date only here, just before Collect; between scrapes they
    // keep the last values.
    ProbePool::Counts counts = service->pool().counts();
    running->Set(static_cast<double>(counts.running));
    queued->Set(static_cast<double>(counts.queued));
    response.set_content(prometheus::TextSerializer().Serialize(registry->Collect()),
                         "text/plain; version=0.0.4; charset=utf-8");
  }

  // Members are initialised in declaration order, whatever the constructor lists: service must
  // precede http, which reads its pool sizes, and registry must precede the four metric families
  // registered in it.
  ProbeService* service;
  // With the default pool and queue this is 64 + 64 + 8 = 136.
  GatedHttpServer http{service->pool().workers() + service->pool().queueLimit() +
                       kSpareHttpThreads};
  socket_t listener = INVALID_SOCKET;
  std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
  prometheus::Family<prometheus::Counter>& probes;
  prometheus::Family<prometheus::Histogram>& durations;
  prometheus::Family<prometheus::Counter>& refusals;
  prometheus::Family<prometheus::Gauge>& load;
  std::array<prometheus::Counter*, static_cast<size_t>(ProbeResult::kCount)> results{};
  prometheus::Histogram* duration = nullptr;
  prometheus::Gauge* running = nullptr;
  prometheus::Gauge* queued = nullptr;
};

ExporterServer::ExporterServer(ProbeService* service) : impl_(std::make_unique<Impl>(service)) {
  GatedHttpServer& http = impl_->http;
  http.set_payload_max_length(4096);
  // A raw pointer is enough for the callbacks: http lives inside the Impl and holds them, so they
  // do not outlast it.
  Impl* impl = impl_.get();
  // The library listens with a backlog of a few connections, so a burst of
  // scrapes would wait for the client's SYN retries (a second and more);
  // the socket is noted here and listens again with the system's limit.
  // Its default options would share the port (SO_REUSEPORT) with another
  // exporter already listening there; SO_REUSEADDR alone lets a restarted
  // exporter bind while the old connections linger, and no more.
  http.set_socket_options([impl](socket_t socket) {
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    impl->listener = socket;
  });
  // Every path answers GET and HEAD only.
  http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    // Unhandled lets routing go on; the library sends HEAD to the Get routes, so they need no twin
    // for it.
    if (request.method == "GET" || request.method == "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    response.status = 405;
    response.set_header("Allow", kAllowedMethods);
    response.set_content("method not allowed: use GET or HEAD\n", "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/probe", [impl](const httplib::Request& request, httplib::Response& response) {
    impl->HandleProbe(request, response);
  });
  http.Get("/metrics", [impl](const httplib::Request&, httplib::Response& response) {
    impl->HandleMetrics(response);
  });
  http.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(kIndexPage, "text/html; charset=utf-8");
  });
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("internal error\n", "text/plain; charset=utf-8");
      });
}

ExporterServer::~ExporterServer() { Stop(); }

bool ExporterServer::Bind(const std::string& host, uint16_t port, std::string* error) {
  if (port == 0) {
    // Port 0 asks the system for a free port; the one it chose is kept in port_ so that the caller
    // can print it.
    int bound = impl_->http.bind_to_any_port(host);
    if (bound <= 0) {
      *error = "cannot listen on " + host + ": no free port";
      return false;
    }
    port_ = static_cast<uint16_t>(bound);
  } else if (errno = 0; impl_->http.bind_to_port(host, port)) {
    port_ = port;
  } else {
    // errno was cleared before the bind, so an EADDRINUSE left from an earlier call cannot give
    // the wrong reason.
    const std::string where = (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(port);
    *error = "cannot listen on " + where +
             (errno == EADDRINUSE ? ": address in use" : ": the address is not this machine's");
    return false;
  }
  if (impl_->listener != INVALID_SOCKET) ::listen(impl_->listener, SOMAXCONN);
  return true;
}

// Needs a successful Bind first, and holds the calling thread until the server is stopped.
void ExporterServer::Serve() { impl_->http.listen_after_bind(); }

void ExporterServer::Stop() { impl_->http.Stop(); }

bool ParseListenAddress(const std::string& text, std::string* host, uint16_t* port,
                        std::string* error) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    *error = "--listen takes HOST:PORT, [V6]:PORT or :PORT";
    return false;
  }
  std::string name = text.substr(0, colon);
  std::string digits = text.substr(colon + 1);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  } else if (name.find(':') != std::string::npos) {
    *error = "--listen: an IPv6 address is written in brackets: [V6]:PORT";
    return false;
  }
  unsigned value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // `80x` leaves end short of the text, and 70000 fits in unsigned but not in 16 bits; without the
  // limit the cast below would turn it into 4464.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      value > 65535) {
    *error = "--listen: the port is not a number from 0 to 65535";
    return false;
  }
  *host = name.empty() ? "0.0.0.0" : name;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace orvalink::exporter
