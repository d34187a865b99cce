/*
 * Turns the text of a YAML file into a Configuration of named auths, modules and a default auth,
 * or into one error text and no result. LoadConfiguration reads the file and hands its text to
 * ParseConfiguration, which first settles what makes further reading pointless: bad syntax, a
 * second document, too much nesting, a root that is no mapping. It then walks the sections, where
 * ReadNamed checks each name and calls ReadAuth or ReadModule to fill the entry. The readers
 * report to one shared Faults and carry on, so several mistakes show in one run, and a single
 * fault discards the whole configuration.
 */
#include "device/configuration.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "device/device.h"
#include "device/devices_file.h"
#include "snmp_client/usm.h"

namespace orvalink::cli {
namespace {

// The largest per-try timeout (seconds) and retry count an auth may give:
// past them a dead printer would hold a probe beyond any scrape.
constexpr double kMaxTimeoutSeconds = 60;
constexpr int32_t kMaxRetries = 10;

// The deepest nesting of mappings and sequences a file may hold: the
// settings need four levels, and the parser recurses once a level.
constexpr int kMaxDepth = 64;

// True when node holds collections more than `levels` deep, the node itself
// being the first; stops at the first branch past the limit.
bool DeeperThan(const YAML::Node& node, int levels) {
  // A scalar or null uses up no level: with levels 1, `[a]` passes and `[[a]]` does not.
  if (!node.IsMap() && !node.IsSequence()) return false;
  // Tested before the children are visited, so the recursion stays within levels + 1 calls
  // whatever the file holds.
  if (levels == 0) return true;
  for (const auto& entry : node) {
    // A mapping's key can itself be a collection, so keys are measured as well as values.
    if (node.IsMap() ? DeeperThan(entry.first, levels - 1) || DeeperThan(entry.second, levels - 1)
                     : DeeperThan(entry, levels - 1)) {
      return true;
    }
  }
  return false;
}

// Collects the faults of one file, each with its line.
class Faults {
 public:
  explicit Faults(const std::string& path) : path_(path) {}

  // Writes one line per fault, such as `exporter.yml:4: auths.a.version: must be ...`. The parser
  // counts lines from 0, hence the + 1; a node with no place in the text has a negative line, and
  // then the number is left out.
  void Add(const YAML::Node& node, const std::string& key, const std::string& what) {
    text_ += path_;
    if (node.Mark().line >= 0) text_ += ":" + std::to_string(node.Mark().line + 1);
    text_ += ": " + key + ": " + what + "\n";
  }
  // For a fault that belongs to no single node, such as a missing section.
  void AddFile(const std::string& what) { text_ += path_ + ": " + what + "\n"; }
  bool empty() const { return text_.empty(); }
  // Cuts the newline after the last fault. The test for empty keeps size() - 1 from wrapping
  // around.
  std::string text() const { return text_.empty() ? text_ : text_.substr(0, text_.size() - 1); }

 private:
  std::string path_;
  std::string text_;
};

// Gives the scalar as text whatever its type looks like: `5012` and `"5012"` read the same. When
// it returns false, *text keeps its old content.
bool ScalarText(const YAML::Node& node, std::string* text) {
  if (!node.IsScalar()) return false;
  *text = node.Scalar();
  return true;
}

// The number must take up the whole text, so `1.5` passes while `1.5s` and `soon` fail. *value may
// change even on failure, so callers use it only after true.
bool ScalarNumber(const YAML::Node& node, double* value) {
  std::string text;
  if (!ScalarText(node, &text) || text.empty()) return false;
  std::istringstream in(text);
  // The classic locale fixes the decimal point as a dot, whatever locale the program runs in.
  in.imbue(std::locale::classic());
  in >> *value;
  return in && in.peek() == std::char_traits<char>::eof() && std::isfinite(*value);
}

// A text of an SNMPv3 auth: non-empty unless empty is allowed, within the
// USM's limits. The message never shows the value.
void ReadText(const YAML::Node& value, const std::string& key, size_t most, bool emptyAllowed,
              Faults* faults, std::string* out) {
  // ScalarText fills *out first, so the later checks judge the text just read. A text that is too
  // long stays there, but its fault keeps the configuration from being returned.
  if (!ScalarText(value, out) || (!emptyAllowed && out->empty())) {
    faults->Add(value, key, "must be a non-empty text");
  } else if (out->size() > most) {
    faults->Add(value, key, "is longer than " + std::to_string(most) + " characters");
  }
}

// What an SNMPv3 auth's keys must agree on, once all are read: the user,
// each protocol with its passphrase, the level they make.
void CheckV3(const std::string& key, const YAML::Node& node, const std::set<std::string>& seen,
             const std::string& level, Faults* faults, Auth* auth) {
  // Goes by the key's presence, not its value: a username that was given but refused has its fault
  // from ReadText already. A missing key has no node of its own, so the line reported is that of
  // the auth's mapping.
  if (seen.count("username") == 0) faults->Add(node, key + ".username", "is missing");
  if (seen.count("community") != 0) {
    faults->Add(node, key + ".community", "is not used with version 3 (give username)");
  }
  // Protocol and passphrase go in pairs, 0 standing for no protocol. Each pair is tested both
  // ways: `auth_protocol: SHA` alone asks for password, and password alone asks for auth_protocol.
  if (auth->authProtocol != 0 && auth->authPassphrase.empty()) {
    faults->Add(node, key + ".password", "is missing: auth_protocol needs its passphrase");
  }
  if (auth->authProtocol == 0 && !auth->authPassphrase.empty()) {
    faults->Add(node, key + ".auth_protocol", "is missing: password needs its protocol");
  }
  if (auth->privProtocol != 0 && auth->privPassphrase.empty()) {
    faults->Add(node, key + ".priv_password", "is missing: priv_protocol needs its passphrase");
  }
  if (auth->privProtocol == 0 && !auth->privPassphrase.empty()) {
    faults->Add(node, key + ".priv_protocol", "is missing: priv_password needs its protocol");
  }
  // A complete privacy pair without authentication passes the pair checks above and is caught only
  // here.
  if (auth->privProtocol != 0 && auth->authProtocol == 0) {
    faults->Add(node, key + ".priv_protocol", "needs auth_protocol: privacy needs authentication");
  }
  // An empty passphrase is either unused or already reported above, so only one that was given is
  // measured: `short`, with 5 characters, is refused.
  for (auto [passphrase, field] : {std::pair{&auth->authPassphrase, "password"},
                                   std::pair{&auth->privPassphrase, "priv_password"}}) {
    if (!passphrase->empty() && passphrase->size() < 8) {
      faults->Add(node, key + "." + field, "must have at least 8 characters");
    }
  }
  // The level follows from the protocols alone: none makes noAuthNoPriv, SHA by itself authNoPriv,
  // SHA with AES authPriv. The file's security_level selects nothing; it is only compared with
  // this one.
  const char* made = auth->authProtocol == 0   ? "noAuthNoPriv"
                     : auth->privProtocol == 0 ? "authNoPriv"
                                               : "authPriv";
  if (!level.empty() && level != made) {
    faults->Add(node, key + ".security_level",
                "is " + level + ", but the protocols given make " + made);
  }
}

// Fills *auth from one mapping under `auths`; a key that is not given leaves its default in place.
// Keys may come in any order, so the rules that depend on the version or on several keys wait
// until the loop is over.
void ReadAuth(const std::string& name, const YAML::Node& node, Faults* faults, Auth* auth) {
  const std::string key = "auths." + name;
  if (!node.IsMap()) {
    faults->Add(node, key, "must be a mapping of community, version, timeout and retries");
    return;
  }
  std::string level;  // security_level, checked against the protocols at the end
  bool hasCommunity = false;
  // Holds each key met, whether or not its value was accepted, which lets the checks after the
  // loop tell a missing key from a faulty one.
  std::set<std::string> seen;
  for (const auto& entry : node) {
    // A key that is itself a list or mapping becomes the empty text, which matches no setting.
    std::string field = entry.first.IsScalar() ? entry.first.Scalar() : "";
    const YAML::Node& value = entry.second;
    // The parser passes repeated keys on as separate entries, so they have to be caught here.
    if (!seen.insert(field).second) {
      faults->Add(entry.first, key + "." + field, "is given twice");
      continue;
    }
    if (field == "community") {
      hasCommunity = ScalarText(value, &auth->community) && !auth->community.empty();
      if (!hasCommunity) {
        faults->Add(value, key + ".community", "must be a non-empty text");
      } else if (auth->community.size() > kMaxSettingText) {
        faults->Add(value, key + ".community",
                    "is longer than " + std::to_string(kMaxSettingText) + " characters");
      }
    } else if (field == "version") {
      double version = 0;
      // Compared before the cast, so `2.5` is refused and not cut to 2.
      if (!ScalarNumber(value, &version) || (version != 1 && version != 2 && version != 3)) {
        faults->Add(value, key + ".version", "must be 1, 2 (SNMPv2c) or 3 (SNMPv3)");
      } else {
        auth->version = static_cast<int32_t>(version);
      }
    } else if (field == "timeout") {
      double seconds = 0;
      if (!ScalarNumber(value, &seconds) || seconds < 0.01 || seconds > kMaxTimeoutSeconds) {
        faults->Add(
            value, key + ".timeout",
            "must be a number of seconds from 0.01 to " + std::to_string(int(kMaxTimeoutSeconds)));
      } else {
        // Stored in hundredths of a second: 1.5 becomes 150, and the least value allowed, 0.01,
        // becomes 1. Rounding matters because 0.29 * 100 comes out just under 29, which a plain
        // cast would cut to 28.
        auth->timeout = static_cast<int32_t>(std::lround(seconds * 100));
      }
    } else if (field == "retries") {
      double retries = 0;
      // Range and wholeness are checked on the double, before the cast: -1, 11 and 1.5 are
      // refused, 3 is kept.
      if (!ScalarNumber(value, &retries) || retries < 0 || retries > kMaxRetries ||
          retries != std::floor(retries)) {
        faults->Add(value, key + ".retries",
                    "must be a whole number from 0 to " + std::to_string(kMaxRetries));
      } else {
        auth->retries = static_cast<int32_t>(retries);
      }
    } else if (field == "username") {
      ReadText(value, key + ".username", 32, false, faults, &auth->username);
    } else if (field == "password" || field == "priv_password") {
      // Only emptiness and the upper limit are checked here; the least length of a passphrase is
      // left to CheckV3.
      ReadText(value, key + "." + field, 1024, false, faults,
               field == "password" ? &auth->authPassphrase : &auth->privPassphrase);
    } else if (field == "context_name") {
      ReadText(value, key + ".context_name", 32, true, faults, &auth->contextName);
    } else if (field == "auth_protocol") {
      std::string text;
      snmp_client::AuthProtocol protocol = snmp_client::AuthProtocol::kNone;
      if (!ScalarText(value, &text) || !snmp_client::ParseAuthProtocol(text, protocol)) {
        faults->Add(value, key + ".auth_protocol",
                    "must be MD5, SHA, SHA224, SHA256, SHA384 or SHA512");
      }
      auth->authProtocol = static_cast<int32_t>(protocol);
    } else if (field == "priv_protocol") {
      std::string text;
      snmp_client::PrivProtocol protocol = snmp_client::PrivProtocol::kNone;
      if (!ScalarText(value, &text) || !snmp_client::ParsePrivProtocol(text, protocol)) {
        faults->Add(value, key + ".priv_protocol", "must be DES, AES, AES192 or AES256");
      }
      auth->privProtocol = static_cast<int32_t>(protocol);
    } else if (field == "security_level") {
      snmp_client::SecurityLevel parsed;
      if (!ScalarText(value, &level) || !snmp_client::ParseSecurityLevel(level, parsed)) {
        faults->Add(value, key + ".security_level", "must be noAuthNoPriv, authNoPriv or authPriv");
        // ScalarText may already have put the bad text in level; left there, it would earn a
        // second fault in CheckV3.
        level.clear();
      } else {
        // Stored in the spelling of SecurityLevelName because CheckV3 compares it as text.
        level = snmp_client::SecurityLevelName(parsed);
      }
    } else {
      // Passes the key's node, not the value's, as a value may start on a later line than its key.
      faults->Add(entry.first, key + "." + field,
                  "is not a setting (community, version, timeout, retries; for version 3 "
                  "username, security_level, auth_protocol, password, priv_protocol, "
                  "priv_password, context_name)");
    }
  }
  // The return also skips the community check below, since version 3 names a user instead.
  if (auth->version == 3) {
    CheckV3(key, node, seen, level, faults, auth);
    return;
  }
  // Below version 3 these settings would have no effect, so they are reported and not silently
  // dropped.
  for (const char* field : {"username", "security_level", "auth_protocol", "password",
                            "priv_protocol", "priv_password", "context_name"}) {
    if (seen.count(field) != 0) {
      faults->Add(node, key + "." + field, "applies to version 3 only");
    }
  }
  // Only an absent key counts here; an empty or misshapen community got its fault in the loop.
  if (!hasCommunity && seen.count("community") == 0)
    faults->Add(node, key + ".community", "is missing");
}

// A Prometheus label name, not one the probe's own series use.
bool IsLabelName(const std::string& name) {
  // Prometheus reserves names that start with two underscores. rfind from position 0 tests the
  // start alone, so `a__b` passes.
  if (name.empty() || name.rfind("__", 0) == 0 || name == "index" || name == "label" ||
      name == "value")
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // A digit may stand anywhere but first: `a1` passes, `1a` does not.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// An element as a module names it: an id or a map-file name.
bool IsElementName(const std::string& name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    // The explicit ranges hold in any locale; a space, a slash or a byte outside ASCII fails.
    bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.';
    if (!fits) return false;
  }
  return true;
}

// Fills *module from one mapping under `modules`. Only the form of the names is checked here, not
// whether the map files know them.
void ReadModule(const std::string& name, const YAML::Node& node, Faults* faults,
                ExporterModule* module) {
  const std::string key = "modules." + name;
  if (!node.IsMap()) {
    faults->Add(node, key, "must be a mapping of elements and lookups");
    return;
  }
  std::set<std::string> seen;
  for (const auto& entry : node) {
    std::string field = entry.first.IsScalar() ? entry.first.Scalar() : "";
    const YAML::Node& value = entry.second;
    if (!seen.insert(field).second) {
      faults->Add(entry.first, key + "." + field, "is given twice");
      continue;
    }
    if (field == "elements") {
      if (!value.IsSequence() || value.size() == 0) {
        faults->Add(value, key + ".elements",
                    "must list at least one element of the map files (an id or a name)");
        continue;
      }
      for (const auto& element : value) {
        std::string text;
        if (!ScalarText(element, &text) || !IsElementName(text)) {
          faults->Add(element, key + ".elements", "an element is an id or a map-file name");
          // Skips this element alone, so each bad one in the list gets a fault with its own line.
          continue;
        }
        module->elements.push_back(text);
      }
    } else if (field == "lookups") {
      // Unlike elements, an empty list is accepted and leaves the module without lookups.
      if (!value.IsSequence()) {
        faults->Add(value, key + ".lookups", "must list mappings of table, column and label");
        continue;
      }
      for (const auto& item : value) {
        Lookup lookup;
        // IsMap comes first because the access by key needs a mapping. The size of exactly 3 makes
        // an extra key fail as well as a missing one.
        bool ok = item.IsMap() && item.size() == 3 && ScalarText(item["table"], &lookup.table) &&
                  ScalarText(item["column"], &lookup.column) &&
                  ScalarText(item["label"], &lookup.label);
        if (!ok || !IsElementName(lookup.table) || !IsElementName(lookup.column)) {
          faults->Add(item, key + ".lookups",
                      "a lookup is a mapping of table, column (elements of the map files) and "
                      "label");
          continue;
        }
        // Tested apart from table and column so that the fault can point at the label's own line.
        if (!IsLabelName(lookup.label)) {
          faults->Add(item["label"], key + ".lookups.label",
                      "must be a label name ([a-zA-Z_][a-zA-Z0-9_]*, not index, label or value)");
          continue;
        }
        module->lookups.push_back(std::move(lookup));
      }
    } else {
      faults->Add(entry.first, key + "." + field, "is not a setting (elements, lookups)");
    }
  }
  if (seen.count("elements") == 0) faults->Add(node, key + ".elements", "is missing");
}

// Reads the entries of a map of named settings (auths:, modules:) into
// *out with |read|: each name must pass IsAuthName (|badName| says so
// otherwise), may be given once, and may not be |reserved| (|whyReserved|).
template <typename Map, typename Reader>
void ReadNamed(const YAML::Node& map, const std::string& key, const char* badName, Faults* faults,
               Map* out, Reader read, std::string_view reserved = {},
               const char* whyReserved = "") {
  for (const auto& item : map) {
    std::string name = item.first.IsScalar() ? item.first.Scalar() : "";
    if (!IsAuthName(name)) {
      faults->Add(item.first, key, badName);
      continue;
    }
    // Tested before try_emplace, so a reserved name never gets an entry in *out.
    if (!reserved.empty() && name == reserved) {
      faults->Add(item.first, key + "." + name, whyReserved);
      continue;
    }
    auto [place, added] = out->try_emplace(name);
    if (!added) {
      faults->Add(item.first, key + "." + name, "is given twice");
      continue;
    }
    // The entry is filled in place and stays half filled after a fault; ParseConfiguration then
    // returns nothing, so no caller sees it.
    read(name, item.second, faults, &place->second);
  }
}

}  // namespace

std::optional<Configuration> ParseConfiguration(const std::string& text, const std::string& path,
                                                std::string* error) {
  Faults faults(path);
  Configuration config;
  YAML::Node root;
  try {
    // LoadAll is used because Load would read the first document and say nothing of a second.
    std::vector<YAML::Node> documents = YAML::LoadAll(text);
    if (documents.size() > 1) {
      // A second document would be settings the reader never applies.
      int line = documents[1].Mark().line;
      *error = path + (line >= 0 ? ":" + std::to_string(line + 1) : "") +
               ": holds a second YAML document; a configuration file is one document";
      return std::nullopt;
    }
    // An empty text holds no document; root then stays null and is refused below as not being a
    // mapping.
    if (!documents.empty()) root = documents.front();
  } catch (const YAML::DeepRecursion& e) {
    *error = path + ":" + std::to_string(e.mark.line + 1) + ": nested deeper than " +
             std::to_string(kMaxDepth) + " levels";
    // DeepRecursion derives from YAML::Exception, so its handler has to stand first, or extreme
    // nesting would be reported as invalid YAML.
    return std::nullopt;
  } catch (const YAML::Exception& e) {
    // The parser's message names the line and what it expected, not the
    // text it read.
    *error = path + ":" + std::to_string(e.mark.line + 1) + ": not valid YAML: " + e.msg;
    return std::nullopt;
  }
  // The parser can accept a file that is deeper than kMaxDepth, so the finished tree is measured
  // before the readers walk it.
  if (DeeperThan(root, kMaxDepth)) {
    *error = path + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return std::nullopt;
  }
  if (!root.IsMap()) {
    faults.AddFile("must be a mapping with an `auths` section");
    *error = faults.text();
    return std::nullopt;
  }
  // yaml-cpp throws when the node of an absent key is used, as with a lookup of three keys none of
  // which is `table`. The handler keeps the faults found so far and adds the reason.
  try {
    // Keeps the node so that a fault found after the loop can still give its line.
    YAML::Node defaultAuth;
    for (const auto& entry : root) {
      std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "";
      if (key == "auths") {
        if (!entry.second.IsMap() || entry.second.size() == 0) {
          faults.Add(entry.second, "auths", "must map at least one auth name to its settings");
          continue;
        }
        ReadNamed(entry.second, "auths",
                  "an auth name is 1 to 64 letters, digits, '_', '-' or '.' (it is part of "
                  "probe URLs)",
                  &faults, &config.auths, ReadAuth);
      } else if (key == "modules") {
        if (!entry.second.IsMap()) {
          faults.Add(entry.second, "modules", "must map module names to their elements");
          continue;
        }
        ReadNamed(entry.second, "modules",
                  "a module name is 1 to 64 letters, digits, '_', '-' or '.' (it is part "
                  "of probe URLs)",
                  &faults, &config.modules, ReadModule, kPrinterModule,
                  "is the built-in module of the printer series and cannot be redefined");
      } else if (key == "default_auth") {
        defaultAuth = entry.second;
        if (!ScalarText(entry.second, &config.defaultAuth) || config.defaultAuth.empty()) {
          faults.Add(entry.second, "default_auth", "must name an auth");
        }
      } else {
        faults.Add(entry.first, key.empty() ? "(key)" : key,
                   "is not a section (auths, default_auth, modules)");
      }
    }
    if (!root["auths"]) faults.AddFile("has no `auths` section");
    // Waits for the end of the loop because default_auth may stand before auths. When no auth was
    // read, that has been reported already and a fault here would add nothing.
    if (!config.defaultAuth.empty() && config.auths.count(config.defaultAuth) == 0 &&
        !config.auths.empty()) {
      faults.Add(defaultAuth, "default_auth",
                 "names " + config.defaultAuth + ", which `auths` does not define");
    }
  } catch (const YAML::Exception& e) {
    faults.AddFile("cannot be read: " + e.msg);
  }
  if (!faults.empty()) {
    *error = faults.text();
    return std::nullopt;
  }
  return config;
}

std::optional<Configuration> LoadConfiguration(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file leaves text empty, which ParseConfiguration refuses.
  text << file.rdbuf();
  return ParseConfiguration(text.str(), path, error);
}

}  // namespace orvalink::cli
