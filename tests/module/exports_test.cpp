// The DLL's export table, read from the PE file: exactly the four entry
// points of a COM server, nothing of the libraries linked into it. The
// Windows counterpart of exports_check.cmake, which reads the Linux module's
// dynamic symbols with nm. The module is mapped as an image resource, so
// none of its code runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paths/path_text.h"

namespace {

// The names in the export table of the module at path; empty with a test
// failure when it cannot be read.
std::vector<std::string> ExportedNames(const std::string& path) {
  std::vector<std::string> names;
  HMODULE mapped = LoadLibraryExW(orvalink::WideText(path).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
  if (mapped == nullptr) {
    ADD_FAILURE() << "cannot map " << path << " (error " << GetLastError() << ")";
    return names;
  }
  // A module mapped as data has the low bits of its handle set; the image
  // itself, with its sections at their addresses, starts at the rest.
  const auto* base =
      reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(mapped) & ~ULONG_PTR{3});
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
  EXPECT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress != 0 && directory.Size != 0) {
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto* nameRvas = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
      names.emplace_back(reinterpret_cast<const char*>(base + nameRvas[i]));
    }
    // Exports by ordinal alone would have no name: count them too.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports without a name";
  }
  FreeLibrary(mapped);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ModuleExports, ExactlyTheFourEntryPoints) {
  EXPECT_EQ(ExportedNames(ORVALINK_PROVIDER_MODULE),
            (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                      "DllUnregisterServer"}));
}

}  // namespace
