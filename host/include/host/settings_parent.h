// SettingsParent: the element a host gives to SetParent to name the device.
//
// It is a host-side composite element (IDSE_COMPOSITE, and IDSE_EP_ITERATOR
// over its children) holding settings elements: host-side scalars whose ids
// say what they hold (kSettingDeviceAddressId and the others in
// contract/dse_interfaces.h). The module reads them through the interfaces alone:
// get_ElementType, get_ElementIterator, FindElement and get_ElementValue;
// the first element configured from a parent that lacks 996, 995, 997 or
// 998 appends its own settings elements with AddElement, and the parent
// keeps them (one reference each) like its own.
//
// Lifetime: reference counted; the last Release frees the parent and
// releases its children. Elements keep the pointer given to SetParent
// without a reference, so the host holds the parent for as long as it uses
// the element tree configured from it. Once the module has appended its own
// settings elements the parent holds objects of the module, so it must be
// released before the module is unloaded. Used on the host's apartment
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/dse_interfaces.h"
#include "host/variant.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace host {

// The settings a host can give; an absent one gets no settings element.
struct DeviceSettings {
  std::optional<std::string> address = std::nullopt;         // 999, e.g. "127.0.0.1:1161"
  std::optional<std::string> readCommunity = std::nullopt;   // 996
  std::optional<std::string> writeCommunity = std::nullopt;  // 995
  std::optional<int32_t> timeout = std::nullopt;             // 997, hundredths of a second
  std::optional<int32_t> retries = std::nullopt;             // 998
  std::optional<int32_t> version = std::nullopt;             // 994: 2 for SNMPv2c, 3 for SNMPv3
  // SNMPv3 (994 = 3): texts in UTF-8, protocols as the device settings
  // number them (snmp_client/usm.h).
  std::optional<std::string> user = std::nullopt;            // 993
  std::optional<int32_t> authProtocol = std::nullopt;        // 992
  std::optional<std::string> authPassphrase = std::nullopt;  // 991
  std::optional<int32_t> privProtocol = std::nullopt;        // 990
  std::optional<std::string> privPassphrase = std::nullopt;  // 989
  std::optional<std::string> context = std::nullopt;         // 988
};

// QueryInterface: IUnknown, IDSE_ELEMENT and IDSE_COMPOSITE give the
// composite's pointer, IEnumVARIANT and IDSE_EP_ITERATOR the iterator's.
class SettingsParent final
    : public platform::ComObject<
          platform::HeapObject,
          platform::Exposes<IDSE_COMPOSITE, IID_IDSE_COMPOSITE, IID_IDSE_ELEMENT>,
          platform::Exposes<IDSE_EP_ITERATOR, IID_IDSE_EP_ITERATOR, IID_IEnumVARIANT>> {
 public:
  // A parent holding one settings element for each setting given, in the
  // order 999, 996, 995, 997, 998, 994, 993 to 988. Empty when out of memory.
  static platform::ComPtr<SettingsParent> Create(const DeviceSettings& settings = {});

  // A host-side settings element (a scalar) with the id and value; empty
  // when out of memory. It holds one value and does no I/O: GetValue and
  // SetValue complete at once.
  static platform::ComPtr<IDSE_SCALAR> CreateSetting(INT id, const Variant& value);

  SettingsParent(const SettingsParent&) = delete;
  SettingsParent& operator=(const SettingsParent&) = delete;

  // The pointer to give SetParent (the composite's; not AddRef'ed).
  IDSE_ELEMENT* element() { return static_cast<IDSE_COMPOSITE*>(this); }

  // The children in order, those the module appended included; not
  // AddRef'ed, valid while the parent lives.
  size_t ChildCount() const { return children_.size(); }
  IDSE_ELEMENT* ChildAt(size_t index) const { return children_.at(index); }

  // The value of the scalar that FindElement(id) finds; VT_EMPTY when none.
  Variant ReadSetting(INT id);
  // Puts value into the scalar that FindElement(id) finds, or appends a new
  // settings element when there is none. False when that fails.
  bool WriteSetting(INT id, const Variant& value);

  // IDSE_ELEMENT. The parent has no parent (SetParent is E_NOTIMPL), holds
  // nothing to read or write (GetValue and SetValue complete at once), and
  // reports the smallest refresh time of its children, 100000 without any.
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT* pParent) override;
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) override;
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override;
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) override;
  HRESULT STDMETHODCALLTYPE put_ElementId(INT id) override;
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) override;
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT timeout) override;
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override;
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;

  // IDSE_COMPOSITE. AddElement appends the element with one reference;
  // E_POINTER for null, E_INVALIDARG for the parent itself.
  HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) override;
  HRESULT STDMETHODCALLTYPE AddElement(IDSE_ELEMENT* pElement) override;

  // IEnumVARIANT over the children, each as VT_UNKNOWN with one reference.
  // Next fills up to celt VARIANTs, sets the rest of them VT_EMPTY, and
  // answers S_FALSE when fewer than celt were left; Skip answers S_FALSE
  // when it reached the end. Clone is E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;
  // Depth first in child order, into composite and collection children
  // through their iterators; finds scalars only. S_OK with one reference,
  // or S_FALSE and null.
  HRESULT STDMETHODCALLTYPE FindElement(INT ElementId, IDSE_ELEMENT** pElement) override;

 private:
  SettingsParent() = default;
  ~SettingsParent() override;

  std::vector<IDSE_ELEMENT*> children_;  // one reference each
  size_t cursor_ = 0;                    // next child Next hands out
  INT elementId_ = 0;
};

}  // namespace host
