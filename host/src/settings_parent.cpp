// The host's settings parent and its settings elements; see
// host/settings_parent.h.
#include "host/settings_parent.h"

#include <algorithm>
#include <new>

#include "host/element_walk.h"
#include "platform/no_throw_call.h"

namespace host {

using platform::ComPtr;
namespace {

// A settings element: a scalar that holds the value the host (or the module,
// for the settings it appends itself) put into it.
// QueryInterface answers IUnknown, IDSE_ELEMENT and IDSE_SCALAR.
class SettingElement final
    : public platform::ComObject<
          platform::HeapObject, platform::Exposes<IDSE_SCALAR, IID_IDSE_SCALAR, IID_IDSE_ELEMENT>> {
 public:
  // The element takes its own copy of the value, so a later change to the caller's Variant does
  // not reach it.
  SettingElement(INT id, const Variant& value) : elementId_(id), value_(value) {}
  SettingElement(const SettingElement&) = delete;
  SettingElement& operator=(const SettingElement&) = delete;

  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override {
    return CompleteNow(pCallback);
  }
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override {
    return CompleteNow(pCallback);
  }
  HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
  // Answers S_OK with a null parent, so a caller has to test the pointer and not just the result.
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) override {
    if (pParent == nullptr) return E_POINTER;
    *pParent = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override {
    if (pType == nullptr) return E_POINTER;
    *pType = DSE_SCALAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) override {
    if (pType == nullptr) return E_POINTER;
    *pType = elementId_;
    return S_OK;
  }
  // SettingsParent::FindElement asks each scalar for its id on every search, so a new id takes
  // effect at once. Nothing here checks that it is unique.
  HRESULT STDMETHODCALLTYPE put_ElementId(INT id) override {
    elementId_ = id;
    return S_OK;
  }
  // 2, as for a "fixed" element: the value changes only when someone puts one.
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override {
    if (pTime == nullptr) return E_POINTER;
    *pTime = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) override {
    if (pTimeout == nullptr) return E_POINTER;
    *pTimeout = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override {
    if (pState == nullptr) return E_POINTER;
    *pState = DSE_ELEMENT_NO_ERROR;
    return S_OK;
  }
  // In no collection: -1 and E_FAIL, as a scalar outside any table answers.
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override {
    if (pCollectionID == nullptr) return E_POINTER;
    *pCollectionID = -1;
    return E_FAIL;
  }

  // VariantCopy clears *pValue before writing, so the caller must pass an initialised VARIANT.
  // Text arrives as a separate BSTR that the caller frees.
  HRESULT STDMETHODCALLTYPE get_ElementValue(VARIANT* pValue) override {
    if (pValue == nullptr) return E_POINTER;
    return VariantCopy(pValue, value_.get());
  }
  // Replaces the held value together with its type: an element that held VT_I4 holds VT_BSTR after
  // text is put.
  HRESULT STDMETHODCALLTYPE put_ElementValue(VARIANT* pValue) override {
    if (pValue == nullptr) return E_POINTER;
    return VariantCopy(value_.get(), pValue);
  }

 private:
  ~SettingElement() override = default;

  // The value is already in memory, so there is nothing to wait for: the callback runs inside
  // GetValue or SetValue, before they return. A null callback is allowed.
  HRESULT CompleteNow(IDSECallback* callback) {
    if (callback != nullptr) callback->Complete(this);
    return S_OK;
  }

  INT elementId_;
  Variant value_;
};

// The scalar that FindElement(id) finds, as a scalar; empty when none.
ComPtr<IDSE_SCALAR> FindSetting(SettingsParent* parent, INT id) {
  ComPtr<IDSE_ELEMENT> found;
  // A missing id gives S_FALSE, which SUCCEEDED would accept, hence the comparison with S_OK.
  if (parent->FindElement(id, found.put()) != S_OK || !found) return {};
  return found.As<IDSE_SCALAR>(IID_IDSE_SCALAR);
}

}  // namespace

// Adds one element for each setting that is present. If any element cannot be made or added, the
// result is empty, never a parent with only some of the settings.
ComPtr<SettingsParent> SettingsParent::Create(const DeviceSettings& settings) {
  auto parent = ComPtr<SettingsParent>::Retain(new (std::nothrow) SettingsParent());
  if (!parent) return {};
  struct Setting {
    INT id;
    bool present;
    Variant value;
  };
  // The order of the rows becomes the order of the children, and so the order Next returns them
  // in. With only address and retries given, the address is child 0 and the retries child 1. The
  // fallbacks "" and 0 merely fill the rows of absent settings, which the loop passes over.
  const Setting given[] = {
      {kSettingDeviceAddressId, settings.address.has_value(),
       Variant(settings.address.value_or(""))},
      {kSettingReadCommunityId, settings.readCommunity.has_value(),
       Variant(settings.readCommunity.value_or(""))},
      {kSettingWriteCommunityId, settings.writeCommunity.has_value(),
       Variant(settings.writeCommunity.value_or(""))},
      {kSettingTimeoutId, settings.timeout.has_value(), Variant(settings.timeout.value_or(0))},
      {kSettingRetriesId, settings.retries.has_value(), Variant(settings.retries.value_or(0))},
      {kSettingVersionId, settings.version.has_value(), Variant(settings.version.value_or(0))},
      {kSettingUserId, settings.user.has_value(), Variant(settings.user.value_or(""))},
      {kSettingAuthProtocolId, settings.authProtocol.has_value(),
       Variant(settings.authProtocol.value_or(0))},
      {kSettingAuthPassphraseId, settings.authPassphrase.has_value(),
       Variant(settings.authPassphrase.value_or(""))},
      {kSettingPrivProtocolId, settings.privProtocol.has_value(),
       Variant(settings.privProtocol.value_or(0))},
      {kSettingPrivPassphraseId, settings.privPassphrase.has_value(),
       Variant(settings.privPassphrase.value_or(""))},
      {kSettingContextId, settings.context.has_value(), Variant(settings.context.value_or(""))},
  };
  for (const Setting& setting : given) {
    // An absent setting gets no element at all, so ReadSetting answers VT_EMPTY for it and not a
    // default that looks like a real value.
    if (!setting.present) continue;
    ComPtr<IDSE_SCALAR> element = CreateSetting(setting.id, setting.value);
    // AddElement takes a reference of its own, so the child outlives the local pointer.
    if (!element || parent->AddElement(element.get()) != S_OK) return {};
  }
  return parent;
}

// Empty when memory runs out; both callers test for that before adding the element.
ComPtr<IDSE_SCALAR> SettingsParent::CreateSetting(INT id, const Variant& value) {
  return ComPtr<IDSE_SCALAR>::Retain(new (std::nothrow) SettingElement(id, value));
}

SettingsParent::~SettingsParent() {
  // Gives back the reference AddElement took for each entry. A child that someone else still holds
  // lives on.
  for (IDSE_ELEMENT* child : children_) child->Release();
}

Variant SettingsParent::ReadSetting(INT id) {
  Variant value;
  // When no scalar has the id, value keeps the VT_EMPTY it was constructed with, which is how
  // callers tell a missing setting.
  if (ComPtr<IDSE_SCALAR> setting = FindSetting(this, id)) setting->get_ElementValue(value.get());
  return value;
}

bool SettingsParent::WriteSetting(INT id, const Variant& value) {
  // Changes an existing element in place, so an id does not gain a second element and anyone
  // holding the element sees the new value.
  if (ComPtr<IDSE_SCALAR> setting = FindSetting(this, id)) {
    Variant copy(value);  // put_ElementValue takes a non-const VARIANT*
    return SUCCEEDED(setting->put_ElementValue(copy.get()));
  }
  // The new element goes to the end of the children, so an enumeration that had already reached
  // the end will find it with its next call to Next.
  ComPtr<IDSE_SCALAR> element = CreateSetting(id, value);
  return element && AddElement(element.get()) == S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::SetParent(IDSE_ELEMENT*) { return E_NOTIMPL; }

// Completes before returning, as the settings elements do, and passes the parent itself as the
// finished element.
HRESULT STDMETHODCALLTYPE SettingsParent::GetValue(IDSECallback* pCallback) {
  if (pCallback != nullptr) pCallback->Complete(element());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::SetValue(IDSECallback* pCallback) {
  return GetValue(pCallback);
}

HRESULT STDMETHODCALLTYPE SettingsParent::Abort() { return S_OK; }

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementParent(IDSE_ELEMENT** pParent) {
  if (pParent == nullptr) return E_POINTER;
  *pParent = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementType(DSE_ELEMENT_TYPE* pType) {
  if (pType == nullptr) return E_POINTER;
  *pType = DSE_COMPOSITE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementId(INT* pType) {
  if (pType == nullptr) return E_POINTER;
  *pType = elementId_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::put_ElementId(INT id) {
  elementId_ = id;
  return S_OK;
}

// The parent is due as often as its most frequent child: one settings element, which answers 2,
// brings the result down from 100000 to 2.
HRESULT STDMETHODCALLTYPE SettingsParent::get_RefreshTime(INT* pTime) {
  if (pTime == nullptr) return E_POINTER;
  // Also the answer when there are no children or none of them gives a time.
  INT smallest = 100000;
  for (IDSE_ELEMENT* child : children_) {
    INT time = 0;
    if (SUCCEEDED(child->get_RefreshTime(&time))) smallest = std::min(smallest, time);
  }
  *pTime = smallest;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementTimeout(INT* pTimeout) {
  if (pTimeout == nullptr) return E_POINTER;
  *pTimeout = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::put_ElementTimeout(INT) { return S_OK; }

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementState(DSE_ELEMENT_STATE* pState) {
  if (pState == nullptr) return E_POINTER;
  *pState = DSE_ELEMENT_NO_ERROR;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementCollectionID(INT* pCollectionID) {
  if (pCollectionID == nullptr) return E_POINTER;
  *pCollectionID = -1;
  return S_OK;
}

// The parent is its own iterator, so everyone who asks shares the one cursor_. A caller that wants
// all children calls Reset first, and releases the reference added here.
HRESULT STDMETHODCALLTYPE SettingsParent::get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) {
  if (ppIterator == nullptr) return E_POINTER;
  *ppIterator = static_cast<IDSE_EP_ITERATOR*>(this);
  AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::AddElement(IDSE_ELEMENT* pElement) {
  if (pElement == nullptr) return E_POINTER;
  // A parent holding a reference to itself would never be freed, and FindElement would descend
  // into it without end.
  if (pElement == element()) return E_INVALIDARG;
  // The push comes before AddRef, so a failed allocation leaves the element's count untouched.
  // NoThrowCall reports the failure as false, which becomes an HRESULT for the COM caller.
  if (!NoThrowCall([&] { children_.push_back(pElement); })) return E_OUTOFMEMORY;
  pElement->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  // Set before the early returns, so the count is valid on those paths too.
  if (pCeltFetched != nullptr) *pCeltFetched = 0;
  if (celt == 0) return S_OK;
  if (rgVar == nullptr) return E_POINTER;
  ULONG fetched = 0;
  for (ULONG i = 0; i < celt; ++i) {
    // Initialises without clearing, so anything the caller's slots still own is lost. Slots beyond
    // the last child stay VT_EMPTY.
    VariantInit(&rgVar[i]);
    if (cursor_ < children_.size()) {
      IDSE_ELEMENT* child = children_[cursor_++];
      // This reference belongs to the VARIANT; the caller gives it back with VariantClear.
      child->AddRef();
      V_VT(&rgVar[i]) = VT_UNKNOWN;
      V_UNKNOWN(&rgVar[i]) = child;
      ++fetched;
    }
  }
  if (pCeltFetched != nullptr) *pCeltFetched = fetched;
  // With 3 children, cursor_ at 2 and celt 2, slot 0 gets the last child, slot 1 is empty, the
  // count is 1 and the result S_FALSE.
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE SettingsParent::Skip(ULONG celt) {
  // cursor_ never passes the end, since Next and Skip both stop there and children are only
  // appended; the unsigned subtraction therefore cannot wrap. With 5 children and cursor_ at 3,
  // Skip(4) moves to 5 and gives S_FALSE, while Skip(2) gives S_OK.
  const size_t left = children_.size() - cursor_;
  cursor_ += std::min<size_t>(celt, left);
  return celt <= left ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE SettingsParent::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE SettingsParent::Clone(IEnumVARIANT** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  return E_NOTIMPL;
}

// Searches depth first in child order and returns the first scalar with the id, with a reference
// for the caller. It leaves cursor_ alone, so it can be called during an enumeration.
HRESULT STDMETHODCALLTYPE SettingsParent::FindElement(INT ElementId, IDSE_ELEMENT** pElement) {
  if (pElement == nullptr) return E_POINTER;
  *pElement = nullptr;
  for (IDSE_ELEMENT* child : children_) {
    DSE_ELEMENT_TYPE type = DSE_SCALAR;
    if (FAILED(child->get_ElementType(&type))) continue;
    if (type == DSE_SCALAR) {
      INT id = 0;
      if (SUCCEEDED(child->get_ElementId(&id)) && id == ElementId) {
        child->AddRef();
        *pElement = child;
        return S_OK;
      }
      continue;
    }
    // Composites are only searched, never matched: their own ids are not compared.
    ComPtr<IDSE_EP_ITERATOR> iterator = IteratorOf(child);
    // The nested search has already added the caller's reference, so the pointer is passed on as
    // it is.
    if (iterator && iterator->FindElement(ElementId, pElement) == S_OK && *pElement != nullptr) {
      return S_OK;
    }
    *pElement = nullptr;  // whatever a child that found nothing left there
  }
  // S_FALSE counts as success, so callers must compare with S_OK or test *pElement.
  return S_FALSE;
}

}  // namespace host
