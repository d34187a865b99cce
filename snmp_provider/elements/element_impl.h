// ElementImpl: what the scalar, composite and collection elements share: their
// COM base and the IDSE_ELEMENT slots that behave alike on all three.
//
// PrimaryInterface is the interface an element is handed out by (IDSE_SCALAR,
// IDSE_COMPOSITE or IDSE_COLLECTION, identified by primaryIid): QueryInterface
// answers IUnknown and primaryIid with it and IDSE_ELEMENT_INFO(2) with its
// ElementInfoImpl; the element enters the index of the module's own elements
// (FromInterface) under its primary pointer. Extra are further interfaces it
// implements but QueryInterface never hands out (the iterator). Every element
// also implements IDSECallback for its own completion handling, never handed
// out either. The element counts in its context's live objects while it
// lives. AddRef and Release are passed on to the elements the derived class
// owns (Owned) as well as counted on the element. When an element goes, the
// owned elements that the host still holds forget it as their parent, so a
// later climb to the settings parent ends there instead of at freed memory.
#pragma once

#include <span>

#include "contract/dse_interfaces.h"
#include "elements/element_context.h"
#include "elements/element_description.h"
#include "elements/element_object.h"
#include "platform/com_object.h"
#include "platform/com_ptr.h"

namespace orvalink {

// The usual getter: *out = value and S_OK, or E_POINTER for a null out.
template <class T, class V>
HRESULT WriteOut(T* out, V value) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<T>(value);
  return S_OK;
}

// A group's GetValue and SetValue pass on E_INVALIDARG, the answer of an
// element whose settings no request may go out with (its Complete still
// came); any other answer of a child leaves *result as it is.
inline void KeepRefusal(HRESULT* result, HRESULT child) noexcept {
  if (child == E_INVALIDARG) *result = child;
}

// The COM base of an element: its QueryInterface table and count.
template <class PrimaryInterface, const IID& primaryIid, class... Extra>
using ElementComObject = platform::ComObject<
    CountedInContext, platform::Exposes<PrimaryInterface, primaryIid>,
    platform::Exposes<ElementInfoImpl, IID_IDSE_ELEMENT_INFO, IID_IDSE_ELEMENT_INFO2>,
    platform::Implements<Extra>..., platform::Implements<IDSECallback>>;

template <class PrimaryInterface, const IID& primaryIid, class... Extra>
class ElementImpl : public ElementComObject<PrimaryInterface, primaryIid, Extra...>,
                    public ElementObject {
  using ComBase = ElementComObject<PrimaryInterface, primaryIid, Extra...>;

 public:
  // IDSE_ELEMENT slots alike on every element. Getters give E_POINTER for a
  // null out pointer.
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT* pParent) override {
    parent_ = pParent;
    return Configure(pParent);
  }
  HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) override {
    if (pParent == nullptr) return E_POINTER;
    *pParent = parent_;
    if (parent_ != nullptr) parent_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) override {
    return WriteOut(pType, Type());
  }
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) override {
    return WriteOut(pType, elementId_);
  }
  // Changes the reported id only; what the element reads stays.
  HRESULT STDMETHODCALLTYPE put_ElementId(INT id) override {
    elementId_ = id;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) override {
    return WriteOut(pTimeout, 0);
  }
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) override {
    return WriteOut(pState, State());
  }

  IDSE_ELEMENT* Primary() noexcept final { return static_cast<PrimaryInterface*>(this); }

  // ElementObject: the tally the element's operations keep in exchanges_.
  ExchangeTally Exchanges() noexcept override { return exchanges_; }

 protected:
  ElementImpl(ElementContext& context, IDSE_ELEMENT* owner) noexcept
      : ComBase(CountedInContext(context)), ElementObject(context, owner) {
    EnterIndex(static_cast<PrimaryInterface*>(this));
  }

  // The host's Complete with this element, adding no reference.
  void ReportTo(IDSECallback* callback) noexcept {
    if (callback != nullptr) callback->Complete(Primary());
  }

  // A reference that keeps the element alive while an operation is under
  // way: the host's Complete may release the host's last one.
  [[nodiscard]] platform::ComPtr<PrimaryInterface> KeepAlive() noexcept {
    return platform::ComPtr<PrimaryInterface>::Retain(this);
  }

  INT elementId_ = 0;
  // What the latest GetValue or SetValue saw on the wire (ElementObject's
  // Exchanges).
  ExchangeTally exchanges_;

 private:
  // IDSE_ELEMENT_INFO's get_ElementExchange: every element keeps its tally.
  std::optional<ExchangeTally> LastExchanges() noexcept final { return Exchanges(); }
  // IDSE_ELEMENT_INFO2's get_ElementOutcome.
  ElementOutcome LastOutcome() noexcept final { return Outcome(); }

  void OnAddRef() noexcept override {
    for (IDSE_ELEMENT* owned : Owned()) owned->AddRef();
  }
  void OnRelease(LONG left) noexcept override {
    std::span<IDSE_ELEMENT* const> owned = Owned();
    if (left == 0) {
      // Still alive here: each holds at least the reference passed on for
      // this one's last.
      for (IDSE_ELEMENT* element : owned) {
        if (ElementObject* own = FromInterface(element)) own->ForgetParent(Primary());
      }
    }
    for (IDSE_ELEMENT* element : owned) element->Release();
  }
};

}  // namespace orvalink
