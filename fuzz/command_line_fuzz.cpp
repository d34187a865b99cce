// libFuzzer target: the command line of `orvalink` and the address text it
// hands the provider. The input is split at zero bytes into arguments.
//
// Checked: a refused command line says why, and never shows a community
// (the value of every --community= and --write-community= argument before
// a "--" gets a marker that no message may hold); an accepted one holds what the help
// promises (device addresses of 1 to 63 characters, elements named). The
// device text then goes through the command line's address check and the
// client's address parser: what the first takes, the second must read as
// the same host and port, and a host that is an address literal must give
// a valid address with that port whose own text reads back to it. Names
// are never looked up.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_line.h"
#include "device/device_address.h"
#include "snmp_client/address.h"
#include "snmp_client/address_text.h"

namespace {

constexpr char kSecret[] = "s3cr3t-community";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// A host that is an address literal, which the resolver reads without a lookup.
bool IsLiteral(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

void CheckAddress(const std::string& text) {
  // The command line's own check: what it takes, the client reads alike.
  orvalink::cli::DeviceAddress typed;
  std::string why;
  const bool taken = orvalink::cli::ParseDeviceAddress(text, &typed, &why);
  if (!taken && why.empty()) __builtin_trap();
  snmp_client::AddressText read;
  std::string readWhy;
  if (!snmp_client::ReadAddressText(text, &read, &readWhy)) {
    if (taken || readWhy.empty()) __builtin_trap();
    // Refused before any lookup.
    if (snmp_client::GenAddress(text.c_str()).valid()) __builtin_trap();
    return;
  }
  const std::string& host = read.host;
  const uint16_t port = read.port;
  if (taken && (typed.host != host || typed.port != port)) __builtin_trap();
  if (port == 0 || !IsLiteral(host)) return;
  snmp_client::GenAddress address(text.c_str());
  if (!address.valid() || address.get_port() != port) __builtin_trap();
  snmp_client::GenAddress again(address.to_string().c_str());
  if (!(again == address)) __builtin_trap();
}

}  // namespace

// A cell's instance comes out in the dotted decimal that `orvalink read`
// prints: digits and single dots, no dot at either end.
static void CheckInstance(const std::string& instance) {
  if (instance.empty() || instance.front() == '.' || instance.back() == '.') __builtin_trap();
  if (instance.find("..") != std::string::npos) __builtin_trap();
  if (instance.find_first_not_of("0123456789.") != std::string::npos) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvalink::cli;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= 32; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // After "--" an argument is no option, whatever it looks like.
  bool secretElsewhere = false;
  bool optionsEnded = false;
  for (std::string& arg : args) {
    if (arg.find("s3cr3t") != std::string::npos) secretElsewhere = true;
    optionsEnded = optionsEnded || arg == "--";
    for (const char* option : {"--community=", "--write-community="}) {
      if (!optionsEnded && StartsWith(arg, option)) {
        arg.insert(std::char_traits<char>::length(option), kSecret);
      }
    }
  }

  Options options;
  std::string error;
  if (!ParseCommandLine(args, &options, &error)) {
    if (error.empty()) __builtin_trap();
    if (!secretElsewhere && error.find("s3cr3t") != std::string::npos) __builtin_trap();
    return 0;
  }
  (void)HelpText(options.command);
  for (const std::string& device : options.devices) {
    if (device.empty() || device.size() > kMaxSettingText) __builtin_trap();
    CheckAddress(device);
  }
  for (const std::string& element : options.elements) {
    if (element.empty()) __builtin_trap();
  }
  for (const Assignment& assignment : options.assignments) {
    if (assignment.element.empty()) __builtin_trap();
    if (assignment.instance) CheckInstance(*assignment.instance);
  }
  return 0;
}
