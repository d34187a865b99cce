// CompositeElement; see composite_element.h.
#include "elements/composite_element.h"

#include <algorithm>
#include <new>

#include "elements/collection_element.h"
#include "elements/device_settings.h"
#include "elements/element_type.h"
#include "elements/read_ahead.h"
#include "elements/scalar_element.h"
#include "engine/provider_engine.h"
#include "platform/com_ptr.h"
#include "platform/no_throw_call.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"
#include "schema/schema_table.h"
#include "snmp/read_memory.h"

namespace orvalink {

// Builds a tree of element objects from definition nodes and runs a group's reads, writes,
// searches and iteration over its children. BuildChildElement and the CompositeElement constructor
// call each other, so constructing one composite builds the levels below it, handing the row
// cursor down. A read goes out through GetValue and comes back through Complete, which counts
// pending_ down to the single report. FindScalar and FindElement recurse into each other in the
// same way. The composite is its own iterator, so its holders share one position.
IDSE_ELEMENT* BuildChildElement(ElementContext& context, const DefinitionNode& child,
                                const std::shared_ptr<RowCursor>& cursor,
                                IDSE_ELEMENT* owner) noexcept {
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  const DefinitionNode* root = context.engine != nullptr ? &context.engine->Root() : nullptr;
  if (!ChildType(root, child, &type)) return nullptr;
  switch (type) {
    case DSE_SCALAR:
      if (auto* scalar = new (std::nothrow) ScalarElement(context, &child, cursor, owner)) {
        return scalar->Primary();
      }
      return nullptr;
    case DSE_COMPOSITE:
      if (auto* composite = new (std::nothrow) CompositeElement(context, &child, cursor, owner)) {
        return composite->Primary();
      }
      return nullptr;
    case DSE_COLLECTION:
      // A collection gets no cursor from here: it has one of its own for its row, so an inner
      // table moves independently of the row around it.
      if (auto* collection = new (std::nothrow) CollectionElement(context, &child, owner)) {
        return collection->Primary();
      }
      return nullptr;
  }
  return nullptr;
}

HRESULT FindScalar(IDSE_ELEMENT* element, INT id, IDSE_ELEMENT** found) noexcept {
  *found = nullptr;
  if (element == nullptr) return S_FALSE;
  ElementObject* own = FromInterface(element);
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  // An element of this module is asked directly; one of other origin has no ElementObject and must
  // answer through its interface.
  if (own != nullptr) {
    type = own->Type();
  } else if (FAILED(element->get_ElementType(&type))) {
    return S_FALSE;
  }
  switch (type) {
    case DSE_SCALAR: {
      INT elementId = 0;
      if (FAILED(element->get_ElementId(&elementId)) || elementId != id) return S_FALSE;
      element->AddRef();
      *found = element;
      return S_OK;
    }
    case DSE_COMPOSITE:
      // The cast rests on Type(): own reported DSE_COMPOSITE, which is what CompositeElement
      // returns.
      if (own != nullptr) return static_cast<CompositeElement*>(own)->FindElement(id, found);
      break;
    case DSE_COLLECTION:
      if (own != nullptr) return static_cast<CollectionElement*>(own)->FindElement(id, found);
      break;
    default: return S_FALSE;
  }
  // An element of other origin is searched through its own iterator.
  IDSE_EP_ITERATOR* given = nullptr;
  // Stays a failure if the element lacks the interface and the lambda therefore never runs.
  HRESULT hr = E_NOINTERFACE;
  if (type == DSE_COMPOSITE) {
    WithInterface<IDSE_COMPOSITE>(element, IID_IDSE_COMPOSITE, [&](IDSE_COMPOSITE* composite) {
      hr = composite->get_ElementIterator(&given);
    });
  } else {
    WithInterface<IDSE_COLLECTION>(element, IID_IDSE_COLLECTION, [&](IDSE_COLLECTION* collection) {
      hr = collection->get_ElementIterator(&given);
    });
  }
  // Whatever a failed call left in given carries no reference.
  if (FAILED(hr) || given == nullptr) return S_FALSE;
  // Takes over the reference the getter handed out, so it is given back on every return below.
  auto iterator = platform::ComPtr<IDSE_EP_ITERATOR>::Adopt(given);
  platform::ComPtr<IDSE_ELEMENT> result;
  // Compared with S_OK because S_FALSE, the answer for not found, also passes SUCCEEDED.
  if (iterator->FindElement(id, result.put()) != S_OK || !result) return S_FALSE;
  *found = result.detach();
  return S_OK;
}

CompositeElement::CompositeElement(ElementContext& context, const DefinitionNode* node,
                                   const std::shared_ptr<RowCursor>& cursor,
                                   IDSE_ELEMENT* owner) noexcept
    : ElementImpl(context, owner), cursor_(cursor) {
  const ElementDefinition* definition = node != nullptr ? node->definition() : nullptr;
  if (definition != nullptr) {
    elementId_ = definition->id;
    description_ = ElementDescription::Of(definition);
    ProviderEngine* engine = context_.engine;
    const SchemaTable* schema = engine != nullptr ? engine->Schema() : nullptr;
    // Only a composite within a collection's row has a cursor; without one the id stays -1.
    if (cursor != nullptr && schema != nullptr) {
      if (const ElementDefinition* table =
              schema->FindEnclosingTable(definition->oid, kFirstWithOid)) {
        collectionId_ = table->id;
      }
    }
  }
  if (node == nullptr) return;
  // Reserving first keeps the push_back below from allocating, and so from throwing out of this
  // noexcept constructor. If it fails, the composite is left without children.
  if (!NoThrowCall([&] { children_.reserve(node->ChildCount()); })) return;
  for (size_t i = 0; i < node->ChildCount(); ++i) {
    if (IDSE_ELEMENT* child = BuildChildElement(context_, node->Child(i), cursor, Primary())) {
      children_.push_back(child);  // within the reserved capacity
    }
  }
}

CompositeElement::~CompositeElement() = default;

HRESULT CompositeElement::Configure(IDSE_ELEMENT* settingsParent) noexcept {
  return ConfigureSubtree(*this, settingsParent);
}

HRESULT CompositeElement::GetValue(IDSECallback* pCallback) {
  // Holds the composite until the call ends, as the host may release it from within its completion
  // callback.
  const auto alive = KeepAlive();
  const ReadScope read;  // what the device told this read, for the elements below
  callback_ = pCallback;
  exchanges_ = ExchangeTally();
  HRESULT result = S_OK;
  // Set to the full number before the first child is asked, because a child may complete inside
  // its own GetValue. With three children it runs 3, 2, 1, 0; counting up child by child would
  // reach 0 after the first and report too early.
  pending_ = static_cast<int32_t>(children_.size());
  fannedOut_ = pending_;
  if (pending_ == 0) {
    ReportTo(callback_);
  } else {
    // Index loop: a completion handler may append to the children.
    const size_t count = children_.size();
    ReadScalarsAhead(context_, children_, &exchanges_);
    for (size_t i = 0; i < count; ++i) {
      KeepRefusal(&result, children_[i]->GetValue(static_cast<IDSECallback*>(this)));
    }
    // The span is made anew here, since an append during the loop may have moved the vector's
    // storage.
    DropReadAhead(std::span(children_.data(), count));
  }
  return result;
}

HRESULT CompositeElement::Complete(IDSE_ELEMENT*) {
  // The test for a positive count makes a completion that arrives after the last expected one do
  // nothing, so the host gets no second report.
  if (pending_ > 0 && --pending_ == 0) {
    // The children's own exchanges, before the host may ask.
    AddExchangesOf(std::span(children_.data(), static_cast<size_t>(fannedOut_)), &exchanges_);
    ReportTo(callback_);
  }
  return S_OK;
}

HRESULT CompositeElement::SetValue(IDSECallback* pCallback) {
  const auto alive = KeepAlive();
  callback_ = pCallback;
  exchanges_ = ExchangeTally();
  const size_t count = children_.size();
  HRESULT result = S_OK;
  // The host's callback goes straight to the children, so pending_ and Complete play no part in a
  // write.
  for (size_t i = 0; i < count; ++i) KeepRefusal(&result, children_[i]->SetValue(pCallback));
  AddExchangesOf(std::span(children_.data(), count), &exchanges_);
  return result;
}

HRESULT CompositeElement::get_RefreshTime(INT* pTime) {
  if (pTime == nullptr) return E_POINTER;
  // Also acts as a ceiling: children reporting 30000 and 5000 give 5000, but a lone child
  // reporting 200000 gives 100000. A child whose call fails is passed over.
  INT smallest = kNoChildrenRefreshTime;
  for (IDSE_ELEMENT* child : children_) {
    INT time = 0;
    if (SUCCEEDED(child->get_RefreshTime(&time))) smallest = std::min(smallest, time);
  }
  *pTime = smallest;
  return S_OK;
}

ElementOutcome CompositeElement::Outcome() noexcept { return FirstFailedOutcome(children_); }

DSE_ELEMENT_STATE CompositeElement::State() noexcept {
  // The first child in order that is not free of error decides; those after it are not asked.
  for (IDSE_ELEMENT* child : children_) {
    DSE_ELEMENT_STATE state = StateOf(child);
    if (state != DSE_ELEMENT_NO_ERROR) return state;
  }
  return DSE_ELEMENT_NO_ERROR;
}

const OidArray* CompositeElement::RowInstance() noexcept {
  return cursor_ != nullptr ? cursor_->CurrentInstance() : nullptr;
}

HRESULT CompositeElement::get_ElementCollectionID(INT* pCollectionID) {
  return WriteOut(pCollectionID, collectionId_);
}

HRESULT CompositeElement::get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) {
  if (ppIterator == nullptr) return E_POINTER;
  // The caller's reference is on the composite itself. The position is left where it was, so a
  // caller wanting the first child calls Reset.
  AddRef();
  *ppIterator = static_cast<IDSE_EP_ITERATOR*>(this);
  return S_OK;
}

HRESULT CompositeElement::AddElement(IDSE_ELEMENT* pElement) {
  if (pElement == nullptr) return E_POINTER;
  if (OwnsOrIs(pElement, Primary())) return E_INVALIDARG;
  // Appended before any reference is added, so running out of memory leaves the element's count
  // untouched.
  if (!NoThrowCall([&] { children_.push_back(pElement); })) return E_OUTOFMEMORY;
  // The new child is counted as if it had been built with the composite:
  // one reference for each held on the composite, which the composite's
  // Releases pass on to it and so give back. (A single reference would be
  // given back as many times as the composite is released.)
  for (LONG i = references(); i > 0; --i) pElement->AddRef();
  return S_OK;
}

HRESULT CompositeElement::Next(ULONG, VARIANT* rgVar, ULONG*) {
  if (rgVar == nullptr) return E_POINTER;
  const auto count = static_cast<int64_t>(children_.size());
  // Moves first, then reads: from -1 the first call yields child 0. With two children the third
  // call stops at 2 and yields VT_EMPTY, as do later ones.
  if (childCursor_ < count) ++childCursor_;
  if (childCursor_ < count) {
    IDSE_ELEMENT* child = children_[static_cast<size_t>(childCursor_)];
    // This reference travels in the VARIANT, and the caller's VariantClear gives it back.
    child->AddRef();
    V_VT(rgVar) = VT_UNKNOWN;
    V_UNKNOWN(rgVar) = child;
  } else {
    V_VT(rgVar) = VT_EMPTY;
  }
  return S_OK;
}

HRESULT CompositeElement::Skip(ULONG celt) {
  const auto count = static_cast<int64_t>(children_.size());
  // Added in 64 bits so that a huge celt cannot wrap before it is capped. From -1, Skip(1) stands
  // on child 0 and the following Next yields child 1.
  childCursor_ = std::min(childCursor_ + static_cast<int64_t>(celt), count);
  return S_OK;
}

HRESULT CompositeElement::Reset() {
  childCursor_ = -1;
  return S_OK;
}

HRESULT CompositeElement::Clone(IEnumVARIANT** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  return S_OK;
}

HRESULT CompositeElement::FindElement(INT ElementId, IDSE_ELEMENT** pElement) {
  if (pElement == nullptr) return E_POINTER;
  *pElement = nullptr;
  for (IDSE_ELEMENT* child : children_) {
    if (FindScalar(child, ElementId, pElement) == S_OK) return S_OK;
  }
  return S_FALSE;
}

}  // namespace orvalink
