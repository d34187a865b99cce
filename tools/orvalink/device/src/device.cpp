/*
 * Opens a Device and gives it the address and SNMP settings it works with. OpenDevice loads the
 * provider itself by the user's choice, while OpenDeviceFrom takes a module the caller already
 * has; both go from provider to schema to element tree, each step needing the one before.
 * OpenDeviceFrom also connects, but after OpenDevice a separate call of ConnectDevice is needed.
 * DeviceSettingsFor merges options, environment and a named auth into the settings that
 * ConnectDevice takes.
 */
#include "device/device.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "device/schema_names.h"

namespace orvalink::cli {
namespace {

// A community from the command line or, when absent there, from the
// environment, so that it need not show in the process list.
bool Community(const std::optional<std::string>& given, const char* variable,
               std::optional<std::string>* out, std::string* error) {
  *out = given;
  // The environment is asked only when no option was given, and an empty variable counts as not
  // set. With neither, *out stays unset and the result is still true.
  if (!*out) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0')
      *out = std::string(value);
  }
  if (*out && (*out)->size() > kMaxSettingText) {
    *error = std::string("$") + variable + " is longer than " + std::to_string(kMaxSettingText) +
             " characters";
    return false;
  }
  return true;
}

ModuleSource SourceOf(const ProviderChoice& choice) {
  // A registered module takes precedence over a module path given with it.
  if (choice.registered) return ModuleSource::kRegistry;
  return choice.modulePath.empty() ? ModuleSource::kBeside : ModuleSource::kOption;
}

}  // namespace

void Device::Close() {
  // Goes backwards through the steps of opening: the tree was built from the schema, the schema
  // came from the provider, and loaded, where OpenDevice got the provider, is dropped last.
  root = ElementNode();
  settings.reset();
  schema.reset();
  provider.reset();
  loaded.reset();
}

ExitCode OpenDevice(const ProviderChoice& choice, Device* device) {
  // Drops what an earlier open left, even a failed one, so a Device can be used again.
  device->Close();
  std::string error;
  bool moduleLoaded = false;
  const ModuleSource source = SourceOf(choice);
  device->loaded = LoadedProvider::Load(source, choice.modulePath, &error, &moduleLoaded);
  // Without a loaded provider the path is worked out from the choice, so the messages below can
  // still name the folder.
  const std::string modulePath =
      device->loaded ? device->loaded->modulePath() : ModulePathOf(source, choice.modulePath);
  const std::string mapFolder = DirectoryOf(modulePath);
  device->mapFolder = mapFolder;
  if (choice.verbose && !modulePath.empty()) {
    Fail("module " + modulePath + " (" + ModuleSourceDescription(source) + "), map files in " +
         mapFolder);
  }
  if (!device->loaded) {
    Fail(error);
    // The usual reason a module gives no provider is its map files.
    if (moduleLoaded && !SchemaNames(mapFolder).loaded()) {
      Fail("its map files in " + mapFolder + " do not load; see `orvalink check-maps " + mapFolder +
           "`");
      // This exit code is for a module that loaded while its map folder did not; other load
      // failures end in kExitNoProvider.
      return kExitInvalidMaps;
    }
    return kExitNoProvider;
  }
  HRESULT hr = device->loaded->provider()->GetSchema(device->schema.put());
  // A call that succeeds but hands over no schema is treated like a failed one.
  if (FAILED(hr) || !device->schema) {
    Fail("the provider (" + modulePath + ") holds no schema: its map files in " + mapFolder +
         " did not load; see `orvalink check-maps " + mapFolder + "`");
    return kExitInvalidMaps;
  }
  if (!BuildElementTree(device->schema.get(), &device->root, &error)) {
    Fail(error);
    return kExitNoProvider;
  }
  return kExitOk;
}

bool OpenDeviceFrom(host::ProviderModule* module, const host::DeviceSettings& settings,
                    Device* device, std::string* error) {
  device->Close();
  HRESULT hr = module->CreateProvider(device->provider.put());
  if (FAILED(hr) || !device->provider) {
    char code[16];
    // Ten characters and the closing null fit in the 16.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    *error = std::string("the provider module gave no provider object (") + code + ")";
    return false;
  }
  hr = device->provider->GetSchema(device->schema.put());
  if (FAILED(hr) || !device->schema) {
    *error = "the provider holds no schema: its map files did not load";
    return false;
  }
  if (!BuildElementTree(device->schema.get(), &device->root, error)) return false;
  return ConnectDevice(settings, device, error);
}

bool DeviceSettingsFor(const std::string& address, const ConnectionOptions& given, const Auth* auth,
                       host::DeviceSettings* settings, std::string* error) {
  *settings = host::DeviceSettings();
  settings->address = address;
  // An auth's community serves for reading and writing, and neither the options nor the
  // environment are asked.
  if (auth != nullptr) {
    settings->readCommunity = auth->community;
    settings->writeCommunity = auth->community;
  } else if (!Community(given.community, "ORVALINK_COMMUNITY", &settings->readCommunity, error) ||
             !Community(given.writeCommunity, "ORVALINK_WRITE_COMMUNITY", &settings->writeCommunity,
                        error)) {
    return false;
  }
  // Can only apply without an auth, since an auth has set both.
  if (!settings->writeCommunity) settings->writeCommunity = settings->readCommunity;
  settings->timeout = given.timeout;
  settings->retries = given.retries;
  settings->version = given.snmpVersion;
  if (auth != nullptr) {
    // The options win and the auth fills what they left unset: a given timeout of 200 stands
    // against the auth's 100. An auth of version 1 leaves the version unset.
    if (!settings->version && auth->version != 1) settings->version = auth->version;
    if (!settings->timeout) settings->timeout = auth->timeout;
    if (!settings->retries) settings->retries = auth->retries;
  }
  // An unset version also differs from the constant, so it returns here and the user settings stay
  // empty.
  if (settings->version != kSnmpVersion3Option) return true;
  // The user settings come from one side only, never mixed: if the options ask for version 3 and
  // the auth is of version 2, the options supply them.
  if (auth != nullptr && auth->version == kSnmpVersion3Option) {
    settings->user = auth->username;
    if (auth->authProtocol != 0) settings->authProtocol = auth->authProtocol;
    if (!auth->authPassphrase.empty()) settings->authPassphrase = auth->authPassphrase;
    if (auth->privProtocol != 0) settings->privProtocol = auth->privProtocol;
    if (!auth->privPassphrase.empty()) settings->privPassphrase = auth->privPassphrase;
    if (!auth->contextName.empty()) settings->context = auth->contextName;
  } else {
    settings->user = given.user;
    settings->authProtocol = given.authProtocol;
    settings->authPassphrase = given.authPassphrase;
    settings->privProtocol = given.privProtocol;
    settings->privPassphrase = given.privPassphrase;
    settings->context = given.context;
  }
  return true;
}

bool ConnectDevice(const host::DeviceSettings& settings, Device* device, std::string* error) {
  device->given = settings;
  device->address = settings.address.value_or("");
  // Records that no read community was given, before the settings are turned into elements.
  device->defaultCommunity = !settings.readCommunity;
  device->settings = host::SettingsParent::Create(settings);
  if (!device->settings) {
    *error = "out of memory";
    return false;
  }
  // Hangs the tree below the settings element, so the root must have been built before this call.
  if (FAILED(device->root.element()->SetParent(device->settings->element()))) {
    *error = "the element tree did not take the device address " + device->address;
    return false;
  }
  return true;
}

std::string ModuleSourceDescription(ModuleSource source) {
  switch (source) {
    case ModuleSource::kOption: return "named by --module";
    case ModuleSource::kRegistry: return "registered in " + RegistryLocation();
    case ModuleSource::kBeside: break;
  }
  return "beside the program";
}

}  // namespace orvalink::cli
