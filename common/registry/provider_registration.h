// Registration of the provider's two classes, DSE_Provider and
// DSE_SNMPElement, with their ProgIDs and descriptions: all that the
// module's DllRegisterServer and DllUnregisterServer do.
#pragma once

#include "contract/dse_interfaces.h"
#include "platform/com.h"
#include "platform/module.h"

// What registration writes for one class (see class_registration.h).
struct ProviderClass {
  const CLSID* clsid;
  const char* description;
  const char* versionIndependentProgId;
  const char* progId;
};

// The provider's classes, in the order they are registered.
inline constexpr ProviderClass kProviderClasses[] = {
    {&CLSID_DSE_Provider, kProviderDescription, kProviderVersionIndependentProgId, kProviderProgId},
    {&CLSID_DSE_SNMPElement, kElementDescription, kElementVersionIndependentProgId, kElementProgId},
};

// Writes the keys of both classes with module's full path as their server
// (see class_registration.h). S_OK, or SELFREG_E_CLASS when a key could not
// be written; every key is tried.
HRESULT RegisterServer(HMODULE module);

// Removes the keys of both classes. S_OK when they are gone or were absent,
// SELFREG_E_CLASS when a key could not be removed; every key is tried.
HRESULT UnregisterServer();
