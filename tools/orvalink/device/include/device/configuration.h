// Configuration: the configuration file of the exporter and of the fleet
// read (`read --devices --config`), which holds what a probe's URL or a
// devices file must never carry: each auth name's SNMP community and version,
// with the per-try timeout and the retries its probes may use at most.
//
//   auths:
//     office:
//       community: s3cret   # required
//       version: 2          # 1 (default) or 2 (SNMPv2c)
//       timeout: 1.5        # seconds per try, at most (default 1)
//       retries: 1          # tries after the first, at most (default 2)
//     secure:
//       version: 3          # SNMPv3 with the User-based Security Model
//       username: monitor   # required for version 3; community is not asked
//       security_level: authPriv  # noAuthNoPriv, authNoPriv or authPriv
//       auth_protocol: SHA  # MD5, SHA, SHA224, SHA256, SHA384, SHA512
//       password: ...       # the authentication passphrase
//       priv_protocol: AES  # DES, AES, AES192, AES256
//       priv_password: ...  # the privacy passphrase
//       context_name: ""    # optional
//   default_auth: office    # optional: the auth of a probe without auth=
//   modules:                # what a probe with module=NAME publishes
//     zebra:
//       elements: [genHWAddress, 5012, prtMarkerSuppliesTable]  # ids or names
//       lookups:            # a label taken from another column of the row
//         - table: prtMarkerSuppliesTable
//           column: prtMarkerSuppliesDescription
//           label: description
//
// The module `printer` (the exporter's printer series) is built in and is
// the default; a configuration cannot define another of that name.
//
// The file is YAML, read with yaml-cpp, which has no Windows build here:
// there the loader says so. Loading checks it whole: unknown
// keys, missing or out-of-range values, a security level that the
// protocols given do not make, and duplicate names are errors that name the
// file, the line and the key, never a community's or a passphrase's value. Plain
// data once loaded; any thread reads it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalink::cli {

struct Auth {
  std::string community;  // versions 1 and 2
  int32_t version = 1;    // 1, 2 or 3
  // Version 3: the user's security, the protocols numbered as the device
  // settings 992 and 990 number them (snmp_client/usm.h).
  std::string username;
  int32_t authProtocol = 0;
  std::string authPassphrase;
  int32_t privProtocol = 0;
  std::string privPassphrase;
  std::string contextName;
  int32_t timeout = 100;  // hundredths of a second per try, at most
  int32_t retries = 2;
};

// A label of a table's series taken from another column of the same row.
struct Lookup {
  std::string table;   // the table's element, as the map files name it (or its id)
  std::string column;  // the column whose value the label holds
  std::string label;   // the label's name
};

// What a probe of a module publishes: elements of the map files (ids or
// names; scalars, groups or tables) and the lookups of their tables.
struct ExporterModule {
  std::vector<std::string> elements;
  std::vector<Lookup> lookups;
};

// The built-in module: the printer series.
inline constexpr std::string_view kPrinterModule = "printer";

struct Configuration {
  std::map<std::string, Auth, std::less<>> auths;
  std::string defaultAuth;                                     // "" when probes must name one
  std::map<std::string, ExporterModule, std::less<>> modules;  // `printer` never among them

  // The auth of a probe's auth= (empty: the default); null when there is
  // none of that name.
  const Auth* Find(std::string_view name) const {
    if (name.empty()) name = defaultAuth;
    auto found = name.empty() ? auths.end() : auths.find(name);
    return found == auths.end() ? nullptr : &found->second;
  }
};

// Loads the configuration file at path. Nothing, with *error holding one
// line per fault ("FILE:LINE: auths.office.version: must be 1 or 2"), when
// it cannot be read or is not valid.
std::optional<Configuration> LoadConfiguration(const std::string& path, std::string* error);

// The same from the text of a file; path names it in messages.
std::optional<Configuration> ParseConfiguration(const std::string& text, const std::string& path,
                                                std::string* error);

}  // namespace orvalink::cli
