// The registry keys of one in-process COM class, as a list: what
// RegisterClassKeys writes, and what the Windows installer's registry table
// is made from (packaging/windows/registry_table.cpp), so that the two
// cannot differ. Plain text only: nothing here touches the registry.
#pragma once

#include <string>
#include <vector>

// One key below HKEY_CLASSES_ROOT and its default value (REG_SZ).
struct ClassKey {
  std::string key;     // "CLSID\{...}" or a ProgID
  std::string subkey;  // "" for the key itself
  std::string value;

  // key\subkey, or key alone.
  std::string Path() const { return subkey.empty() ? key : key + "\\" + subkey; }
};

// The nine keys of one class, in the order they are written (see
// class_registration.h). classText is the braced identifier,
// "{20CBA9DC-...}"; modulePath the server's full path.
std::vector<ClassKey> ClassKeys(const std::string& classText, const char* description,
                                const char* versionIndependentProgId, const char* progId,
                                const std::string& modulePath);

// The braced upper-case text of a class identifier given as its fields, as
// StringFromCLSID writes it: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
std::string ClassText(unsigned long data1, unsigned short data2, unsigned short data3,
                      const unsigned char data4[8]);
