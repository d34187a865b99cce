#include "session.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "command_output.h"

namespace orvalink::cli {
namespace {

// A community from the command line or, when absent there, from the
// environment, so that it need not show in the process list.
bool Community(const std::optional<std::string>& given, const char* variable, std::optional<std::string>* out,
               std::string* error) {
  *out = given;
  if (!*out) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') *out = std::string(value);
  }
  if (*out && (*out)->size() > kMaxSettingText) {
    *error = std::string("$") + variable + " is longer than " + std::to_string(kMaxSettingText) + " characters";
    return false;
  }
  return true;
}

}  // namespace

ExitCode OpenSession(const Options& options, Session* session) {
  std::string error;
  bool moduleLoaded = false;
  session->loaded = LoadedProvider::Load(options.modulePath, &error, &moduleLoaded);
  std::string modulePath =
      session->loaded ? session->loaded->modulePath() : AbsolutePath(ResolveModulePath(options.modulePath));
  std::string mapFolder = DirectoryOf(modulePath);
  if (!session->loaded) {
    Fail(error);
    // The usual reason a module gives no provider is its map files.
    if (moduleLoaded && !SchemaNames(mapFolder).loaded()) {
      Fail("its map files in " + mapFolder + " do not load; see `orvalink check-maps " + mapFolder + "`");
      return kExitInvalidMaps;
    }
    return kExitNoProvider;
  }
  session->names = std::make_unique<SchemaNames>(mapFolder);
  HRESULT hr = session->loaded->provider()->GetSchema(session->schema.put());
  if (FAILED(hr) || !session->schema) {
    Fail("the provider (" + modulePath + ") holds no schema: its map files in " + mapFolder +
         " did not load; see `orvalink check-maps " + mapFolder + "`");
    return kExitInvalidMaps;
  }
  if (!BuildElementTree(session->schema.get(), *session->names, &session->root, &error)) {
    Fail(error);
    return kExitNoProvider;
  }
  return kExitOk;
}

ExitCode ConnectDevice(const Options& options, Session* session) {
  host::DeviceSettings device;
  device.address = options.device;
  std::string error;
  if (!Community(options.community, "ORVALINK_COMMUNITY", &device.readCommunity, &error) ||
      !Community(options.writeCommunity, "ORVALINK_WRITE_COMMUNITY", &device.writeCommunity, &error)) {
    return UsageError(options.command, error);
  }
  if (!device.writeCommunity) device.writeCommunity = device.readCommunity;
  device.timeout = options.timeout;
  device.retries = options.retries;
  session->settings = host::SettingsParent::Create(device);
  if (!session->settings) {
    Fail("out of memory");
    return kExitFailed;
  }
  if (FAILED(session->root.element()->SetParent(session->settings->element()))) {
    Fail("the element tree did not take the device address " + options.device);
    return kExitFailed;
  }
  return kExitOk;
}

std::string NoAnswerMessage(const Options& options, DSE_ELEMENT_STATE state) {
  if (state == DSE_ELEMENT_OP_TRANSPORT_ERROR) {
    return "cannot talk to " + options.device + ": the address cannot be resolved or used";
  }
  char timeout[32];
  std::snprintf(timeout, sizeof timeout, "%g s", options.timeout.value_or(kDefaultTimeout) / 100.0);
  return "no answer from " + options.device + " (waited " + timeout + " per try, " +
         std::to_string(options.retries.value_or(kDefaultRetries)) +
         " retries): check the address, the port and the community";
}

}  // namespace orvalink::cli
