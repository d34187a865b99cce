// Device: one device's element tree as a host holds it while it reads or
// writes it: the provider, its schema, the device's settings and the tree of
// elements, each naming itself (IDSE_ELEMENT_INFO), so that no host parses
// the map files a second time.
//
// A device is opened in one of two ways: OpenDevice loads the provider module
// itself (a command for one device: `read`, `set`, `schema`, `status`), and
// OpenDeviceFrom creates a provider object of its own from a module loaded
// once, for hosts that read several devices at once on threads of their own
// (the fleet read, the exporter); such trees share nothing but the module,
// which must outlive them. Either way the device gets its settings from
// DeviceSettingsFor, the one place that builds them.
//
// The device owns what it holds and releases it in the right order: the
// element tree, then the settings parent, then the schema, then the provider
// and its module. A device belongs to the thread that opened it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "contract/dse_interfaces.h"
#include "device/configuration.h"
#include "device/element_tree.h"
#include "device/provider_loader.h"
#include "host/provider_module.h"
#include "host/settings_parent.h"
#include "output/command_output.h"
#include "platform/com_ptr.h"

namespace orvalink::cli {

// The longest device address and community the provider's settings fields
// take; longer ones are refused, never cut.
constexpr size_t kMaxSettingText = kTextFieldSize - 1;

// --snmp-version 2c as device setting 994 holds it.
constexpr int kSnmpVersion2cOption = 2;
// --snmp-version 3 as device setting 994 holds it.
constexpr int kSnmpVersion3Option = 3;

// Which provider module a command loads: --module, --registered, else the
// module beside the program; --verbose says which on stderr.
struct ProviderChoice {
  std::string modulePath;   // --module; empty when not given
  bool registered = false;  // --registered: the module the registry names, created by COM
  bool verbose = false;     // --verbose: say on stderr which module and map folder are used
};

// How the command line asks a device to be read; what is not given comes
// from the device's auth, the environment or the provider's defaults
// (DeviceSettingsFor).
struct ConnectionOptions {
  std::optional<std::string> community;       // read community
  std::optional<std::string> writeCommunity;  // write community
  std::optional<int> timeout;                 // hundredths of a second
  std::optional<int> retries;
  // --snmp-version: 1, kSnmpVersion2cOption for "2c" or kSnmpVersion3Option
  // for "3" (device setting 994's values); the provider's SNMPv1 when not
  // given.
  std::optional<int> snmpVersion;
  // SNMPv3: --user, --auth-protocol and --priv-protocol (numbered as device
  // settings 992 and 990 number them), --context, and the passphrases from
  // $ORVALINK_AUTH_PASSPHRASE / $ORVALINK_PRIV_PASSPHRASE or the files of
  // --auth-passphrase-file / --priv-passphrase-file, never from the
  // command line itself.
  std::optional<std::string> user;
  std::optional<int> authProtocol;
  std::optional<int> privProtocol;
  std::optional<std::string> context;
  std::optional<std::string> authPassphrase;
  std::optional<std::string> privPassphrase;
};

struct Device {
  std::unique_ptr<LoadedProvider> loaded;  // OpenDevice: the module and its provider
  platform::ComPtr<IDSE_EP> provider;      // OpenDeviceFrom: the device's own provider object
  std::string mapFolder;                   // the module's folder, where its map files lie
  platform::ComPtr<IDSE_EP_ITERATOR> schema;
  platform::ComPtr<host::SettingsParent> settings;
  ElementNode root;
  host::DeviceSettings given;     // what ConnectDevice gave the tree
  std::string address;            // the address ConnectDevice gave the tree
  bool defaultCommunity = false;  // no read community was given: the provider's default applies

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() { Close(); }

  // Releases everything the device holds; it may be opened again.
  void Close();
};

// Loads the provider (--module, --registered, else the module beside the
// program) and builds its element tree into *device; with --verbose says on
// stderr which module and map folder it uses. kExitOk, else the exit code
// after saying why: kExitInvalidMaps when the map files are the reason,
// kExitNoProvider otherwise.
ExitCode OpenDevice(const ProviderChoice& choice, Device* device);

// Opens *device on the calling thread: a new provider object from module,
// its schema's element tree, and settings given to the tree's top element.
// False with *error saying why (the provider or its schema could not be had,
// the tree did not take the settings); the message never holds a community.
bool OpenDeviceFrom(host::ProviderModule* module, const host::DeviceSettings& settings,
                    Device* device, std::string* error);

// The settings a device at address is read with: the community (for SNMPv3
// the user's security), SNMP version, timeout and retries of its auth of the
// configuration file when it has one (the command line's SNMPv3 options
// otherwise); the command line's --snmp-version, --timeout and --retries win
// over the auth's. Without an auth the communities are given's, else
// $ORVALINK_COMMUNITY and $ORVALINK_WRITE_COMMUNITY; the write community
// defaults to the read one. False with *error when a community from the
// environment is too long (never saying what it is).
bool DeviceSettingsFor(const std::string& address, const ConnectionOptions& given, const Auth* auth,
                       host::DeviceSettings* settings, std::string* error);

// Gives the tree of an opened device its settings. False with *error when
// the tree does not take them.
bool ConnectDevice(const host::DeviceSettings& settings, Device* device, std::string* error);

// "beside the program", "named by --module", "registered in REGISTRY".
std::string ModuleSourceDescription(ModuleSource source);

}  // namespace orvalink::cli
