// ElementObject: what every element object of this module (scalar, composite,
// collection) shares behind its COM interfaces: its place in the element tree
// (the owner or the element SetParent gave it, and whether it was built
// without an owner), its settings configuration and its operation state.
//
// Element trees mix the module's own objects with the host's (a settings
// parent, an element given to AddElement). FromInterface tells them apart by
// the pointer alone: every element object of this module enters an index of
// the live ones, by the primary interface pointer hosts hold it by, from
// construction to destruction, so no call is made on an element of other
// origin to learn whether it is one (and no reference is taken or left
// behind). The operations that need an element's fields (the climb to the
// settings parent, the configuration of a subtree) reach them only for the
// module's own objects. Every element object is built with the context of the module that
// builds it (element_context.h), counts in that context's live objects while
// it lives (its COM base does the counting, see element_impl.h), and passes
// the context on to the elements it builds. Used on the host's apartment
// thread only.
#pragma once

#include <span>

#include "contract/dse_interfaces.h"
#include "elements/element_context.h"
#include "elements/element_description.h"
#include "platform/com_ptr.h"
#include "snmp/exchange_tally.h"

namespace orvalink {

class ElementObject {
 public:
  // context: the module's, which must outlive the element. owner is the
  // element this one was built below, or null for a top-level element; it is
  // not a counted reference.
  ElementObject(ElementContext& context, IDSE_ELEMENT* owner) noexcept;
  virtual ~ElementObject();
  ElementObject(const ElementObject&) = delete;
  ElementObject& operator=(const ElementObject&) = delete;

  // The element's primary interface (IDSE_SCALAR, IDSE_COMPOSITE or
  // IDSE_COLLECTION, each beginning with IDSE_ELEMENT); no reference added.
  virtual IDSE_ELEMENT* Primary() noexcept = 0;
  virtual DSE_ELEMENT_TYPE Type() const noexcept = 0;

  // Takes the device address and settings from settingsParent for this
  // element and every scalar below it, without changing any parent field:
  // ConfigureFromParent for a scalar, ConfigureSubtree for a group.
  virtual HRESULT Configure(IDSE_ELEMENT* settingsParent) noexcept = 0;

  // The elements this one owns and passes its reference counting on to (a
  // group's children, a collection's row); none for a scalar. No references
  // added.
  virtual std::span<IDSE_ELEMENT* const> Owned() noexcept { return {}; }

  // The outcome of the latest GetValue or SetValue: a scalar's own, a
  // group's the first failed one below it in child order.
  virtual DSE_ELEMENT_STATE State() noexcept = 0;
  // Why: a scalar's own, a group's that of the element below it whose
  // state State() reports.
  virtual ElementOutcome Outcome() noexcept = 0;

  // What the latest GetValue or SetValue saw on the wire: a scalar's own
  // requests (shared ones included), a group's every request made under
  // it, each counted once.
  virtual ExchangeTally Exchanges() noexcept = 0;
  // The part of Exchanges() that an owner has not counted already: all of
  // it, except for a scalar whose latest read its owner made ahead for it
  // (read_ahead.h) and counted there.
  virtual ExchangeTally UncountedExchanges() noexcept { return Exchanges(); }

  // Called by an owner that goes while this element lives on: when the
  // owner is still this element's parent, the element has none from now on.
  void ForgetParent(IDSE_ELEMENT* owner) noexcept {
    if (parent_ == owner) parent_ = nullptr;
  }

  bool isTopLevel() const { return isTopLevel_; }
  // Not a counted reference; null when none.
  IDSE_ELEMENT* parent() const { return parent_; }

 protected:
  // Enters this object in the index of live elements under primary, the
  // pointer FromInterface is given for it; called once, by the constructor of
  // the class that knows the primary interface. Without memory for the entry
  // the element is taken for one of other origin, reached through its
  // interfaces only.
  void EnterIndex(IUnknown* primary) noexcept;

  ElementContext& context_;
  IDSE_ELEMENT* parent_;
  const bool isTopLevel_;

 private:
  IUnknown* indexedAs_ = nullptr;
};

// The module's own element object behind element, or null for null and for
// an element of other origin. No reference is added.
ElementObject* FromInterface(IUnknown* element) noexcept;

// Calls use with element as Interface (IDSE_SCALAR, IDSE_COMPOSITE or
// IDSE_COLLECTION, identified by iid), for an element whose type the caller
// learnt to be that interface's. The module's own elements are handed out as
// that interface; one of other origin is asked through QueryInterface, since
// the type it reports does not say which interfaces it has (the standalone
// element reports the type of its definition and is only IDSE_ELEMENT). The
// reference QueryInterface gives is released after use. False, use not
// called, when element does not have the interface.
template <class Interface, class Use>
bool WithInterface(IDSE_ELEMENT* element, REFIID iid, Use use) noexcept {
  if (element == nullptr) return false;
  if (FromInterface(element) != nullptr) {
    use(static_cast<Interface*>(element));
    return true;
  }
  void* asked = nullptr;
  if (element->QueryInterface(iid, &asked) != S_OK || asked == nullptr) return false;
  auto held = platform::ComPtr<Interface>::Adopt(static_cast<Interface*>(asked));
  use(held.get());
  return true;
}

// True when target is element itself or one of the module's elements below
// it (an element of other origin is not searched).
bool OwnsOrIs(IDSE_ELEMENT* element, IDSE_ELEMENT* target) noexcept;

// The operation state a host reads from an element: the module's own through
// State(), another's through get_ElementState.
DSE_ELEMENT_STATE StateOf(IDSE_ELEMENT* element) noexcept;

// The outcome of element's last operation: the module's own through
// Outcome(), another's through IDSE_ELEMENT_INFO2, or what its state tells
// where it has none.
ElementOutcome OutcomeOf(IDSE_ELEMENT* element) noexcept;

// The outcome of the first of elements whose state is not
// DSE_ELEMENT_NO_ERROR, in order; ok when there is none.
ElementOutcome FirstFailedOutcome(std::span<IDSE_ELEMENT* const> elements) noexcept;

}  // namespace orvalink
