// Prints the registry keys of the provider's classes as WiX RegistryValue
// elements, for the installer's registry table: the same keys, in the same
// order and with the same values, that DllRegisterServer writes, because
// both come from ClassKeys (common/registry/class_keys.h). The module's path
// is not known before installation: the installer's reference to the
// module's file stands for it.
//
//   registry_table FILE_ID
//
// Built for and run on the build machine (packaging/windows/CMakeLists.txt).
#include <cstdio>
#include <string>

#include "registry/class_keys.h"
#include "registry/provider_registration.h"

namespace {

// Text for an XML attribute in double quotes.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Text that the installer takes as it stands: the registry table's values
// are formatted text, in which brackets are references.
std::string LiteralValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '[') {
      out += "[\\[]";
    } else if (c == ']') {
      out += "[\\]]";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: registry_table FILE_ID\n");
    return 2;
  }
  const std::string moduleReference = std::string("[#") + argv[1] + "]";
  const std::string placeholder = "\x01";  // no value holds it
  for (const ProviderClass& entry : kProviderClasses) {
    const CLSID& clsid = *entry.clsid;
    const std::string classText = ClassText(clsid.Data1, clsid.Data2, clsid.Data3, clsid.Data4);
    for (const ClassKey& key :
         ClassKeys(classText, entry.description, entry.versionIndependentProgId, entry.progId,
                   placeholder)) {
      const std::string value =
          key.value == placeholder ? moduleReference : LiteralValue(key.value);
      std::printf("<RegistryValue Root=\"HKCR\" Key=\"%s\" Type=\"string\" Value=\"%s\"/>\n",
                  XmlText(LiteralValue(key.Path())).c_str(), XmlText(value).c_str());
    }
  }
  return 0;
}
