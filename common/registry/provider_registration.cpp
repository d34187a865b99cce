// The provider's classes, registered one after the other.
#include "registry/provider_registration.h"

#include "registry/class_registration.h"

// Both functions walk kProviderClasses in table order and carry on to the next class after one
// fails.
HRESULT RegisterServer(HMODULE module) {
  HRESULT result = S_OK;
  for (const ProviderClass& entry : kProviderClasses) {
    HRESULT hr = RegisterClassKeys(module, *entry.clsid, entry.description,
                                   entry.versionIndependentProgId, entry.progId);
    // A later success or a different error leaves the first failure in place.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

// RegisterServer does not call this when it fails, so undoing a partial registration is up to the
// caller.
HRESULT UnregisterServer() {
  HRESULT result = S_OK;
  for (const ProviderClass& entry : kProviderClasses) {
    HRESULT hr = UnregisterClassKeys(*entry.clsid, entry.versionIndependentProgId, entry.progId);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}
