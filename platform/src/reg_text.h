// The registry as .reg text: a tree of keys with values per predefined
// root, parsed from and formatted to the text format regedit imports and
// exports ("Windows Registry Editor Version 5.00", or "REGEDIT4").
//
// Internal to libplatform (registry_file.cpp reads and writes the file with
// it, registry.cpp works on its trees). The caller owns every tree; nothing
// here holds state, and every function may be called from any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform_registry {

// The name under which a key or value is found: its upper-case form, since
// names compare without regard to case.
std::string FoldName(std::string_view name);

struct RegValue {
  std::string name;  // as written; "" is the default value
  DWORD type = REG_NONE;
  std::string data;  // the value's bytes as stored
};

struct RegKey {
  std::string name;                                        // as created
  std::map<std::string, RegValue> values;                  // by FoldName
  std::map<std::string, std::unique_ptr<RegKey>> subkeys;  // by FoldName

  // The subkey with this name, or null.
  RegKey* Find(std::string_view subkey) const;
};

// One tree per root key ("HKEY_CLASSES_ROOT", ...), by FoldName. A root
// exists as soon as it is looked up; it is written only when it holds
// something.
struct RegTree {
  std::map<std::string, RegKey> roots;

  RegKey& Root(std::string_view rootName);
  // The key at path below the root, or null.
  RegKey* Find(std::string_view rootName, const std::vector<std::string>& path);
};

// Parses .reg text ("Windows Registry Editor Version 5.00" or "REGEDIT4")
// into *tree, applying deletions ([-key], "name"=-) as an import would.
// False with a reason naming the line on any text it does not understand.
bool ParseRegText(std::string_view text, RegTree* tree, std::string* error);
// The .reg text of the tree: keys depth first in name order, each followed
// by its values, CR LF line ends.
std::string FormatRegText(const RegTree& tree);

}  // namespace platform_registry
