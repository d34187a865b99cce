// The registry functions of platform/registry.h over the .reg file of
// registry_file.h, whose trees reg_text.h describes. A handle is an OpenKey naming its key by root
// and path; the set of live handles is the only state kept in memory.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "reg_text.h"
#include "registry_file.h"

namespace {

using platform_registry::FoldName;
using platform_registry::ModifyRegistry;
using platform_registry::ReadRegistry;
using platform_registry::RegKey;
using platform_registry::RegTree;
using platform_registry::RegValue;

// Longest key or value name, as on Windows.
constexpr size_t kMaxNameLength = 255;

// One open handle. It holds a name, not a tree node, because each call reads a fresh tree from the
// file and the key may vanish or come back between calls. root points to a string literal from
// PredefinedRoot and is never freed; an empty path names the root itself. access is fixed when the
// handle is made.
struct OpenKey {
  const char* root;
  std::vector<std::string> path;
  REGSAM access;
};

// Guards liveHandles and the OpenKeys in it. It is released before any file work, so a wait for
// the file lock does not hold up calls on other handles.
std::mutex handlesLock;
std::unordered_set<OpenKey*> liveHandles;

// What a handle names: a predefined root or a live OpenKey.
struct KeyRef {
  // A copy of the OpenKey's fields, so it stays usable when another thread closes the handle
  // midway.
  const char* root = nullptr;
  std::vector<std::string> path;
  REGSAM access = 0;
};

const char* PredefinedRoot(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  return nullptr;
}

LSTATUS Resolve(HKEY key, KeyRef* ref) {
  // Predefined roots are not in liveHandles. They carry all rights, and ref->path stays empty as
  // KeyRef starts.
  if (const char* root = PredefinedRoot(key)) {
    ref->root = root;
    ref->access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  std::lock_guard<std::mutex> guard(handlesLock);
  auto* open = reinterpret_cast<OpenKey*>(key);
  // The pointer is looked up before it is dereferenced, so a value that is not in the set gives
  // ERROR_INVALID_HANDLE without being read through.
  if (!liveHandles.count(open)) return ERROR_INVALID_HANDLE;
  ref->root = open->root;
  ref->path = open->path;
  ref->access = open->access;
  return ERROR_SUCCESS;
}

// All bits of right must be present: with access 0x1, a right of 0x3 leaves 0x1 and is refused.
bool Allows(const KeyRef& ref, REGSAM right) { return (ref.access & right) == right; }

bool ValidName(const char* name) {
  size_t length = std::strlen(name);
  if (length > kMaxNameLength) return false;
  // The cast matters where char is signed: the byte 0xC3 would be -61, below 0x20, and any name
  // with bytes from 0x80 up would be refused.
  return std::none_of(name, name + length,
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Appends the names of a subkey path ("a\b\c"; null or "" for none) to
// *path. A trailing backslash is allowed; empty names are not.
LSTATUS AppendSubKey(const char* subKey, std::vector<std::string>* path) {
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view rest(subKey);
  if (rest.back() == '\\') rest.remove_suffix(1);
  while (true) {
    // For "a\b\" the last backslash has gone already: the first turn takes "a" and leaves "b", the
    // second finds no backslash, takes "b" and returns. Two backslashes in a row yield an empty
    // name and fail; names pushed before that stay in *path, so callers drop it on error.
    size_t end = rest.find('\\');
    std::string name(rest.substr(0, end));
    if (name.empty() || !ValidName(name.c_str())) return ERROR_INVALID_PARAMETER;
    path->push_back(std::move(name));
    if (end == std::string_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(end + 1);
  }
}

// The key a reference names in the tree, or null when it has gone.
RegKey* Find(RegTree& tree, const KeyRef& ref) { return tree.Find(ref.root, ref.path); }

// The OpenKey's address is the handle; the object stays allocated until RegCloseKey frees it.
HKEY NewHandle(const char* root, std::vector<std::string> path, REGSAM access) {
  auto* open = new OpenKey{root, std::move(path), access};
  std::lock_guard<std::mutex> guard(handlesLock);
  liveHandles.insert(open);
  return reinterpret_cast<HKEY>(open);
}

// The stored names of the keys along path, so a handle keeps the case in
// which its keys were created.
std::vector<std::string> StoredNames(RegTree& tree, const char* root,
                                     const std::vector<std::string>& path) {
  std::vector<std::string> names;
  RegKey* key = &tree.Root(root);
  for (const std::string& name : path) {
    // Once a level is missing, key stays null and the remaining names are kept as the caller wrote
    // them.
    key = key ? key->Find(name) : nullptr;
    names.push_back(key ? key->name : name);
  }
  return names;
}

// path runs from the root and already includes the parent's own names. The parent is looked up
// first so that a deleted parent (ERROR_KEY_DELETED) can be told from a missing subkey
// (ERROR_FILE_NOT_FOUND). *result is set only on success.
LSTATUS OpenExisting(const KeyRef& parent, const std::vector<std::string>& path, REGSAM access,
                     PHKEY result) {
  RegTree tree;
  if (LSTATUS read = ReadRegistry(&tree); read != ERROR_SUCCESS) return read;
  if (!Find(tree, parent)) return ERROR_KEY_DELETED;
  if (!tree.Find(parent.root, path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(parent.root, StoredNames(tree, parent.root, path), access);
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

extern "C" {

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                        PHKEY phkResult, LPDWORD lpdwDisposition) {
  // Past this check the out handle is cleared before anything else, so each later failure leaves
  // the caller with null.
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // Keys are kept in a file that outlives the session, so a volatile key is refused.
  if (dwOptions & REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  KeyRef parent;
  if (LSTATUS r = Resolve(hKey, &parent); r != ERROR_SUCCESS) return r;
  std::vector<std::string> path = parent.path;
  if (LSTATUS r = AppendSubKey(lpSubKey, &path); r != ERROR_SUCCESS) return r;

  // Opening a key that exists needs no change, so no lock and no write.
  if (OpenExisting(parent, path, samDesired, phkResult) == ERROR_SUCCESS) {
    if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  // Needed only from here on: an existing key opens above without this right. A read error also
  // leads here, and ModifyRegistry then reads the file again and reports it.
  if (!Allows(parent, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  // Starts as opened because another process may create the key between the unlocked read and the
  // lock; the walk below then changes and writes nothing.
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  std::vector<std::string> stored;
  LSTATUS result = ModifyRegistry([&](RegTree& tree, bool* changed) -> LSTATUS {
    RegKey* key = Find(tree, parent);
    if (!key) return ERROR_KEY_DELETED;
    // Walks only the levels below the parent. With parent path {"a"} and subkey "b\c", i runs from
    // 1 to 2; if "b" exists, only "c" is made, and the disposition is still REG_CREATED_NEW_KEY.
    for (size_t i = parent.path.size(); i < path.size(); ++i) {
      auto& slot = key->subkeys[FoldName(path[i])];
      if (!slot) {
        slot = std::make_unique<RegKey>();
        slot->name = path[i];
        disposition = REG_CREATED_NEW_KEY;
        *changed = true;
      }
      key = slot.get();
    }
    stored = StoredNames(tree, parent.root, path);
    return ERROR_SUCCESS;
  });
  // The handle is made only after the file has been replaced, so a failed write leaves none
  // behind.
  if (result != ERROR_SUCCESS) return result;
  *phkResult = NewHandle(parent.root, std::move(stored), samDesired);
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                      PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  KeyRef parent;
  if (LSTATUS r = Resolve(hKey, &parent); r != ERROR_SUCCESS) return r;
  std::vector<std::string> path = parent.path;
  if (LSTATUS r = AppendSubKey(lpSubKey, &path); r != ERROR_SUCCESS) return r;
  return OpenExisting(parent, path, samDesired, phkResult);
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                       const BYTE* lpData, DWORD cbData) {
  KeyRef ref;
  if (LSTATUS r = Resolve(hKey, &ref); r != ERROR_SUCCESS) return r;
  if (!Allows(ref, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data with a zero size is accepted and stores an empty value.
  if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::string name = lpValueName ? lpValueName : "";
  if (!ValidName(name.c_str())) return ERROR_INVALID_PARAMETER;
  RegValue value{name, dwType,
                 std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0)};
  // Stored strings end in a NUL even when the caller's size left it out: "abc" with cbData 3 is
  // stored as 4 bytes, and an empty string as 1.
  if (IsStringType(dwType) && (value.data.empty() || value.data.back() != '\0'))
    value.data.push_back('\0');
  // The name is compared as written, so setting "PATH" over a stored "Path" counts as a change
  // although both fold to the same slot.
  auto unchanged = [&](RegKey& key) {
    auto it = key.values.find(FoldName(name));
    return it != key.values.end() && it->second.name == name && it->second.type == dwType &&
           it->second.data == value.data;
  };

  // Setting the value a key already holds writes nothing.
  RegTree current;
  if (LSTATUS read = ReadRegistry(&current); read != ERROR_SUCCESS) return read;
  RegKey* key = Find(current, ref);
  if (!key) return ERROR_KEY_DELETED;
  if (unchanged(*key)) return ERROR_SUCCESS;
  return ModifyRegistry([&](RegTree& tree, bool* changed) -> LSTATUS {
    RegKey* target = Find(tree, ref);
    if (!target) return ERROR_KEY_DELETED;
    // Tested again under the lock, since another process may have written the same value after the
    // read above.
    if (unchanged(*target)) return ERROR_SUCCESS;
    target->values[FoldName(name)] = value;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                         LPBYTE lpData, LPDWORD lpcbData) {
  KeyRef ref;
  if (LSTATUS r = Resolve(hKey, &ref); r != ERROR_SUCCESS) return r;
  if (!Allows(ref, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  RegTree tree;
  if (LSTATUS read = ReadRegistry(&tree); read != ERROR_SUCCESS) return read;
  RegKey* key = Find(tree, ref);
  if (!key) return ERROR_KEY_DELETED;
  // A null name means the default value, the same as "".
  auto it = key->values.find(FoldName(lpValueName ? lpValueName : ""));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  const RegValue& value = it->second;
  if (lpType) *lpType = value.type;
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(value.data.size());
  // The room is saved before *lpcbData is overwritten with the size needed. Room 4 for a 10-byte
  // value gives ERROR_MORE_DATA with *lpcbData at 10 and no data copied; a null lpData asks for
  // the size alone.
  DWORD room = *lpcbData;
  *lpcbData = size;
  if (!lpData) return ERROR_SUCCESS;
  if (room < size) return ERROR_MORE_DATA;
  std::memcpy(lpData, value.data.data(), size);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  KeyRef ref;
  if (LSTATUS r = Resolve(hKey, &ref); r != ERROR_SUCCESS) return r;
  if (!Allows(ref, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  std::string folded = FoldName(lpValueName ? lpValueName : "");
  RegTree current;
  if (LSTATUS read = ReadRegistry(&current); read != ERROR_SUCCESS) return read;
  RegKey* key = Find(current, ref);
  if (!key) return ERROR_KEY_DELETED;
  if (!key->values.count(folded)) return ERROR_FILE_NOT_FOUND;
  return ModifyRegistry([&](RegTree& tree, bool* changed) -> LSTATUS {
    RegKey* target = Find(tree, ref);
    if (!target) return ERROR_KEY_DELETED;
    // erase returns 0 when the value went after the unlocked check; the error then ends the change
    // with nothing written.
    if (!target->values.erase(folded)) return ERROR_FILE_NOT_FOUND;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LSTATUS r = Resolve(hKey, &ref); r != ERROR_SUCCESS) return r;
  if (!Allows(ref, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  RegTree tree;
  if (LSTATUS read = ReadRegistry(&tree); read != ERROR_SUCCESS) return read;
  RegKey* key = Find(tree, ref);
  if (!key) return ERROR_KEY_DELETED;
  if (dwIndex >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  // The index counts in folded-name order over a tree read anew in each call. Deleting subkey 0
  // therefore moves the former subkey 1 to index 0, and a loop that deletes while counting up
  // skips keys.
  const std::string& name = std::next(key->subkeys.begin(), dwIndex)->second->name;
  // The size passed in counts the NUL, the one passed back does not: "Tools" needs at least 6 and
  // returns 5. When it is too small, *lpcchName is left unchanged.
  if (name.size() + 1 > *lpcchName) return ERROR_MORE_DATA;
  std::memcpy(lpName, name.c_str(), name.size() + 1);
  *lpcchName = static_cast<DWORD>(name.size());
  if (lpClass && lpcchClass && *lpcchClass > 0) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  // cchName is this function's own copy, so the length written back does not reach the caller.
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  KeyRef parent;
  if (LSTATUS r = Resolve(hKey, &parent); r != ERROR_SUCCESS) return r;
  std::vector<std::string> path = parent.path;
  if (LSTATUS r = AppendSubKey(lpSubKey, &path); r != ERROR_SUCCESS) return r;
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root key cannot go
  // Run twice: on the unlocked read, and again under the lock, where a subkey may have appeared or
  // the key may have gone.
  auto check = [&](RegTree& tree) -> LSTATUS {
    RegKey* key = tree.Find(parent.root, path);
    if (!key) return Find(tree, parent) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    return key->subkeys.empty() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  };

  // A key that is absent or still has subkeys is refused without the lock.
  RegTree current;
  if (LSTATUS read = ReadRegistry(&current); read != ERROR_SUCCESS) return read;
  if (LSTATUS r = check(current); r != ERROR_SUCCESS) return r;
  return ModifyRegistry([&](RegTree& tree, bool* changed) -> LSTATUS {
    if (LSTATUS r = check(tree); r != ERROR_SUCCESS) return r;
    // For path {"a", "b"} this is {"a"}, whose subkeys hold "b". Find cannot return null here,
    // since check has just found the full path in the same tree.
    std::vector<std::string> above(path.begin(), path.end() - 1);
    tree.Find(parent.root, above)->subkeys.erase(FoldName(path.back()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY hKey) {
  if (PredefinedRoot(hKey)) return ERROR_SUCCESS;
  auto* open = reinterpret_cast<OpenKey*>(hKey);
  {
    std::lock_guard<std::mutex> guard(handlesLock);
    // Of two threads closing one handle, only the one whose erase succeeds goes on to the delete.
    // Resolve copies under the same lock, so none can still be reading the object by then.
    if (!liveHandles.erase(open)) return ERROR_INVALID_HANDLE;
  }
  delete open;
  return ERROR_SUCCESS;
}

DWORD GetRegistryFilePathA(LPSTR lpFilename, DWORD nSize) {
  const std::string path = platform_registry::RegistryPath();
  if (path.empty()) return 0;
  // For a path of 20 characters, nSize 20 copies nothing and returns 21, the size needed with the
  // NUL; nSize 21 copies it and returns 20.
  if (lpFilename == nullptr || path.size() >= nSize) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpFilename, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

}  // extern "C"
