// The provider's classes, registered one after the other.
#include "registry/provider_registration.h"

#include "contract/dse_interfaces.h"
#include "registry/class_registration.h"

HRESULT RegisterServer(HMODULE module) {
  HRESULT provider = RegisterClassKeys(module, CLSID_DSE_Provider, kProviderDescription,
                                       kProviderVersionIndependentProgId, kProviderProgId);
  HRESULT element = RegisterClassKeys(module, CLSID_DSE_SNMPElement, kElementDescription,
                                      kElementVersionIndependentProgId, kElementProgId);
  return FAILED(provider) ? provider : element;
}

HRESULT UnregisterServer() {
  HRESULT provider =
      UnregisterClassKeys(CLSID_DSE_Provider, kProviderVersionIndependentProgId, kProviderProgId);
  HRESULT element =
      UnregisterClassKeys(CLSID_DSE_SNMPElement, kElementVersionIndependentProgId, kElementProgId);
  return FAILED(provider) ? provider : element;
}
