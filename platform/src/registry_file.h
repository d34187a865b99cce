// The registry file: where the .reg file of the registry lies, reading it,
// and the locked read-modify-write cycle that changes it. An advisory lock
// on "<file>.lock" keeps processes that change the registry at once from
// losing each other's keys; the new text replaces the file in one rename.
//
// Internal to libplatform (registry.cpp is its one user). Nothing here holds
// state between calls; every function may be called from any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/registry.h"
#include "reg_text.h"

namespace platform_registry {

// The registry file's path (see registry.h); empty when no home folder can
// be found.
std::string RegistryPath();

// Reads the registry file into *tree without taking the lock: an absent file
// is an empty registry. ERROR_ACCESS_DENIED when the file cannot be read,
// ERROR_BADDB when it is not valid .reg text.
LSTATUS ReadRegistry(RegTree* tree);

// Takes the lock, reads the registry, calls change on it and, when change
// returns ERROR_SUCCESS and sets *changed, replaces the file with the new
// text. Returns change's result, or ReadRegistry's failure, or
// ERROR_ACCESS_DENIED when the lock or the new file cannot be made (the old
// file is then left as it was).
LSTATUS ModifyRegistry(const std::function<LSTATUS(RegTree& tree, bool* changed)>& change);

}  // namespace platform_registry
