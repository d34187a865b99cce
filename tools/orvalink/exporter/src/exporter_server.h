// ExporterServer: the exporter's HTTP server (cpp-httplib), in the manner
// of the SNMP exporters Prometheus users know:
//
//   GET /probe?target=HOST[:PORT]&auth=NAME   one printer's metrics
//   GET /metrics                              the exporter's own metrics
//   GET /                                     a short page with a probe form
//
// The server owns its HTTP threads (enough for every probe the pool runs or
// queues, and a few more for /metrics and quick refusals) and the
// exporter's own metrics; the probe service is the caller's and must
// outlive it. Serve runs on the caller's thread until Stop, which any
// thread (a signal's) may call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvalink::exporter {

class ProbeService;

class ExporterServer {
 public:
  explicit ExporterServer(ProbeService* service);
  ~ExporterServer();
  ExporterServer(const ExporterServer&) = delete;
  ExporterServer& operator=(const ExporterServer&) = delete;

  // Binds host:port (port 0: a free one). False with *error when it cannot.
  bool Bind(const std::string& host, uint16_t port, std::string* error);
  // The port bound.
  uint16_t port() const { return port_; }

  // Serves until Stop; returns when the last request in progress ended.
  void Serve();
  // Stops accepting connections and ends Serve. Thread-safe; idempotent.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

// Splits "HOST:PORT", "[V6]:PORT" or ":PORT" (every interface). False with
// *error for another form or a port outside 0 to 65535.
bool ParseListenAddress(const std::string& text, std::string* host, uint16_t* port,
                        std::string* error);

}  // namespace orvalink::exporter
