/*
 * Runs the exporter command from argument list to exit code. The arguments go through CLI11 into
 * an options struct, and the listen address and configuration are read before the provider module
 * is loaded. One provider is then opened as a trial, so map files that do not load end the program
 * at start and not at a scrape. After that a probe service and an HTTP server are built, and the
 * calling thread serves until a watcher thread, woken by a signal, stops the server. A failed step
 * prints its reason and decides the exit code.
 */
#include "exporter/exporter.h"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include <CLI/CLI.hpp>

#include "device/configuration.h"
#include "device/label_table.h"
#include "device/provider_loader.h"
#include "exporter_server.h"
#include "host/provider_module.h"
#include "output/command_output.h"
#include "probe_service.h"

namespace orvalink::exporter {
namespace {

constexpr size_t kDefaultPool = 64;
constexpr size_t kDefaultQueue = 64;
constexpr size_t kMaxPool = 256;
constexpr size_t kMaxQueue = 4096;

struct ExporterOptions {
  bool help = false;
  std::string listen;
  std::string configPath;
  std::string modulePath;
  size_t pool = kDefaultPool;
  size_t queue = kDefaultQueue;
};

int Usage(const std::string& message) {
  cli::Fail(message);
  cli::Fail("see `orvalink exporter --help`");
  return cli::kExitUsage;
}

// Accepts only plain decimal digits that fill the whole text: "64x" stops at the x, so end falls
// short; "-1" and " 8" give no number for an unsigned type; a value too big for size_t sets ec.
// Both limits are inclusive, and *out keeps its old value on failure.
bool ParseCount(const std::string& text, size_t low, size_t high, size_t* out) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return false;
  }
  *out = value;
  return true;
}

// The command's options, each with its help: the help text is made from
// them (ExporterHelp).
struct ExporterCommand {
  CLI::App app{
      "Serves printer status to Prometheus over HTTP:\n"
      "  GET /probe?target=HOST[:PORT]&auth=NAME  one printer's metrics\n"
      "  GET /metrics                             the exporter's own metrics\n"
      "  GET /                                    a page with a probe form",
      "orvalink exporter"};
  // Pool and queue are taken as text, so that ParseCount and not CLI11 judges the number; empty
  // text means the default in ExporterOptions stands.
  std::string pool;
  std::string queue;

  explicit ExporterCommand(ExporterOptions* options) {
    // Has to come before the add_option calls, which copy these defaults. With it a repeated
    // option is no error: `--pool 4 --pool 8` gives 8.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("-h,--help", "this help");
    app.add_option("--listen", options->listen,
                   "where to listen: HOST:PORT, [V6]:PORT, or :PORT for\nevery interface")
        ->option_text("ADDR:PORT");
    app.add_option(
           "--config", options->configPath,
           "the auth names with their communities and SNMP\nversions (YAML; see the README); "
           "checked whole at\nstart")
        ->option_text("FILE");
    app.add_option("--pool", pool,
                   "probes read at once (default " + std::to_string(kDefaultPool) + ")")
        ->option_text("N");
    app.add_option("--queue", queue,
                   "probes that may wait for a free worker (default " +
                       std::to_string(kDefaultQueue) +
                       ");\npast them a probe is answered 503 at once")
        ->option_text("N");
    app.add_option(
           "--module", options->modulePath,
           "the provider module (default: the one beside this\nprogram, or in ../lib/orvalink/ "
           "from it)")
        ->option_text("PATH");
    app.footer(
        "A probe answers within Prometheus's scrape timeout (the header\n"
        "X-Prometheus-Scrape-Timeout-Seconds; 10 s without it), less half a second:\n"
        "its SNMP timeout and retries are cut to fit. SIGTERM or SIGINT stop the\n"
        "exporter once the probes in progress end.\n"
        "\n"
        "Exit status:\n"
        "  0  stopped by SIGTERM or SIGINT\n"
        "  1  cannot listen on the address\n"
        "  2  usage error, or the configuration file is not valid\n"
        "  3  the provider module could not be loaded or created\n"
        "  4  a map file is missing or holds an invalid line");
    app.get_formatter()->column_width(24);
    app.get_formatter()->label("Usage", "Usage");
  }
};

// What is wrong with args, in words that never repeat an option's value:
// CLI11's own messages may.
std::string UsageProblem(const std::vector<std::string>& args, const CLI::ParseError& error) {
  static const std::set<std::string, std::less<>> kTakesValue = {"--listen", "--config", "--pool",
                                                                 "--queue", "--module"};
  // Walks again over the arguments CLI11 gave up on, to find the first one that does not fit.
  // Known options are stepped over with their values; if nothing stands out, the general sentence
  // at the end is used.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--") break;
    // For `--pool=4` the name is `--pool`. Without an equals sign the name is the whole argument,
    // which is how the size test below knows that the value must be the next argument.
    std::string_view name = arg.substr(0, arg.find('='));
    if (arg == "-h" || arg == "--help") continue;
    if (kTakesValue.count(name) != 0) {
      if (name.size() == arg.size()) {
        // A following argument that begins with -- counts as a missing value, so `--pool --queue
        // 5` is reported as --pool needing one.
        if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
          return std::string(name) + " needs a value";
        ++i;
      }
      continue;
    }
    // Uses name and not arg, so `--other=abc` is reported as --other, and a stray word is not
    // quoted at all.
    return arg.rfind('-', 0) == 0 ? "unknown option " + std::string(name) : "unexpected argument";
  }
  return std::string("the command line is not understood (") +
         (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ? "extra arguments"
                                                                   : "a bad option") +
         ")";
}

bool ParseOptions(const std::vector<std::string>& args, ExporterOptions* options,
                  std::string* error) {
  ExporterCommand command(options);
  // CLI11's parse of a vector takes the arguments from the back, so they are handed over in
  // reverse; UsageProblem still gets them in their given order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    command.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler must stay first. Returning here skips
    // the checks for required options, so the caller has to look at help before it uses anything
    // else.
    options->help = true;
    return true;
  } catch (const CLI::ParseError& e) {
    *error = UsageProblem(args, e);
    return false;
  }
  if (!command.pool.empty() && !ParseCount(command.pool, 1, kMaxPool, &options->pool)) {
    *error = "--pool takes a number from 1 to " + std::to_string(kMaxPool);
    return false;
  }
  if (!command.queue.empty() && !ParseCount(command.queue, 0, kMaxQueue, &options->queue)) {
    *error = "--queue takes a number from 0 to " + std::to_string(kMaxQueue);
    return false;
  }
  if (options->listen.empty()) {
    *error = "--listen ADDR:PORT is required";
    return false;
  }
  if (options->configPath.empty()) {
    *error = "--config FILE is required";
    return false;
  }
  return true;
}

// Waits for SIGTERM or SIGINT on a thread of its own, and stops the server.
// The signals are blocked in every thread the program starts after it, so
// only this thread takes them.
class SignalStop {
 public:
  SignalStop() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGUSR1);  // the program's own "stop waiting"
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  }
  ~SignalStop() {
    // Not joinable when RunExporter returned before Watch. Otherwise the thread may still sit in
    // sigwait, and SIGUSR1 sent to it alone ends the wait without a call to Stop.
    if (thread_.joinable()) {
      pthread_kill(thread_.native_handle(), SIGUSR1);
      thread_.join();
    }
  }
  SignalStop(const SignalStop&) = delete;
  SignalStop& operator=(const SignalStop&) = delete;

  void Watch(ExporterServer* server) {
    thread_ = std::thread([this, server] {
      int signal = 0;
      // sigwait needs the signals blocked, which the constructor did. One that arrived while the
      // module was loading stays pending and is taken here at once.
      sigwait(&signals_, &signal);
      if (signal != SIGUSR1) {
        std::fprintf(stderr, "orvalink exporter: %s: stopping once the probes in progress end\n",
                     signal == SIGTERM ? "SIGTERM" : "SIGINT");
        server->Stop();
      }
    });
  }

 private:
  sigset_t signals_;
  std::thread thread_;
};

// A line of what the exporter does, on stderr.
void Say(const std::string& message) {
  std::fprintf(stderr, "orvalink exporter: %s\n", message.c_str());
}

}  // namespace

std::string ExporterHelp() {
  // The options are only a place for CLI11 to bind to; nothing is parsed into them.
  ExporterOptions options;
  return ExporterCommand(&options).app.help();
}

int RunExporter(const std::vector<std::string>& args) {
  // Before any thread starts (the module starts one), so that only the
  // watcher takes the signals.
  SignalStop signals;
  ExporterOptions options;
  std::string error;
  if (!ParseOptions(args, &options, &error)) return Usage(error);
  if (options.help) {
    cli::Print(ExporterHelp());
    return cli::kExitOk;
  }
  std::string host;
  uint16_t port = 0;
  if (!ParseListenAddress(options.listen, &host, &port, &error)) return Usage(error);
  std::optional<cli::Configuration> config = cli::LoadConfiguration(options.configPath, &error);
  if (!config) {
    cli::Fail("the configuration is not valid:\n" + error);
    return cli::kExitUsage;
  }

  // The module is loaded and started once, here, before any probe runs.
  std::string modulePath = cli::ModulePathOf(
      options.modulePath.empty() ? cli::ModuleSource::kBeside : cli::ModuleSource::kOption,
      options.modulePath);
  std::unique_ptr<host::ProviderModule> module = host::ProviderModule::Load(modulePath, &error);
  if (!module) {
    cli::Fail("cannot load the provider module: " + error);
    return cli::kExitNoProvider;
  }
  std::string mapFolder = cli::DirectoryOf(modulePath);
  {
    platform::ComPtr<IDSE_EP> provider;
    platform::ComPtr<IDSE_EP_ITERATOR> schema;
    if (FAILED(module->CreateProvider(provider.put())) || !provider) {
      cli::Fail("the provider module " + modulePath +
                " gave no provider object; see `orvalink check-maps " + mapFolder + "`");
      return cli::kExitInvalidMaps;
    }
    if (FAILED(provider->GetSchema(schema.put())) || !schema) {
      cli::Fail("the provider holds no schema: its map files in " + mapFolder +
                " did not load; see `orvalink check-maps " + mapFolder + "`");
      return cli::kExitInvalidMaps;
    }
  }
  cli::LabelTable labels = cli::LabelTable::Load(mapFolder);

  ProbeService service(*config, module.get(), labels, options.pool, options.queue);
  int code = cli::kExitOk;
  {
    // The inner block destroys the server before service.Stop() runs, so the HTTP side is torn
    // down ahead of the service its handlers call.
    ExporterServer server(&service);
    if (!server.Bind(host, port, &error)) {
      cli::Fail(error);
      code = cli::kExitFailed;
    } else {
      // Printed only after Bind, because with port 0 the real number comes from server.port(). An
      // IPv6 host gets back the brackets that ParseListenAddress took off: ::1 is shown as [::1].
      Say("listening on http://" + (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
          ":" + std::to_string(server.port()) + "/ (" + std::to_string(config->auths.size()) +
          " auth names, " + std::to_string(options.pool) + " workers, queue " +
          std::to_string(options.queue) + ")");
      signals.Watch(&server);
      server.Serve();
    }
  }
  service.Stop();
  if (code == cli::kExitOk) Say("stopped");
  return code;
}

}  // namespace orvalink::exporter
