// CollectionElement; see collection_element.h.
#include "elements/collection_element.h"

#include <memory>

#include "elements/composite_element.h"
#include "elements/device_settings.h"
#include "platform/no_throw_call.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"

namespace orvalink {

CollectionElement::CollectionElement(ElementContext& context, const DefinitionNode* node,
                                     IDSE_ELEMENT* owner) noexcept
    : ElementImpl(context, owner) {
  const ElementDefinition* definition = node != nullptr ? node->definition() : nullptr;
  if (definition != nullptr) {
    elementId_ = definition->id;
    description_ = ElementDescription::Of(definition);
    for (int i = 0; i < definition->IndexCount(); ++i) {
      if (definition->IndexEntry(i) == kReportedIndexEntry) hasIndex1051_ = 1;
    }
  }
  if (!NoThrowCall([&] { cursor_ = std::make_shared<RowCursor>(); })) {
    return;  // out of memory: a collection without rows
  }
  // Only the first child is the row; further children are not used.
  if (node != nullptr && node->ChildCount() > 0) {
    row_ = BuildChildElement(context_, node->Child(0), cursor_, Primary());
  }
}

CollectionElement::~CollectionElement() = default;

HRESULT CollectionElement::Configure(IDSE_ELEMENT* settingsParent) noexcept {
  return ConfigureSubtree(*this, settingsParent);
}

HRESULT CollectionElement::GetValue(IDSECallback* pCallback) {
  const auto alive = KeepAlive();
  callback_ = pCallback;
  if (row_ != nullptr) {
    // The row's scalars widen the extent from nothing to that of their
    // longest column as they complete; Complete puts the earlier extent back
    // when none of them wrote one (a row without scalars of its own).
    previousExtent_ = {cursor_->lastRow, cursor_->lastList};
    cursor_->lastRow = kNoExtent;
    cursor_->lastList = kNoExtent;
    row_->GetValue(static_cast<IDSECallback*>(this));
  } else {
    ReportTo(callback_);
  }
  return S_OK;
}

HRESULT CollectionElement::Complete(IDSE_ELEMENT*) {
  if (cursor_ != nullptr && cursor_->lastRow == kNoExtent) {
    cursor_->lastRow = previousExtent_.first;
    cursor_->lastList = previousExtent_.second;
  }
  ReportTo(callback_);
  return S_OK;
}

HRESULT CollectionElement::SetValue(IDSECallback* pCallback) {
  const auto alive = KeepAlive();
  callback_ = pCallback;
  if (row_ != nullptr) row_->SetValue(pCallback);
  return S_OK;
}

HRESULT CollectionElement::get_RefreshTime(INT* pTime) {
  if (pTime == nullptr) return E_POINTER;
  if (row_ == nullptr) {
    *pTime = 0;
    return S_OK;
  }
  return row_->get_RefreshTime(pTime);
}

DSE_ELEMENT_STATE CollectionElement::State() noexcept { return StateOf(row_); }

HRESULT CollectionElement::get_ElementCollectionID(INT* pCollectionID) {
  return WriteOut(pCollectionID, elementId_);
}

HRESULT CollectionElement::get_ElementRowCount(INT* pRowCount) {
  return WriteOut(pRowCount, cursor_ != nullptr ? cursor_->lastRow + 1 : 0);
}

HRESULT CollectionElement::get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) {
  if (ppIterator == nullptr) return E_POINTER;
  AddRef();
  *ppIterator = static_cast<IDSE_EP_ITERATOR*>(this);
  return S_OK;
}

HRESULT CollectionElement::get_ElementHasIndex1051(INT* pHasIndex) {
  return WriteOut(pHasIndex, hasIndex1051_);
}

namespace {

void HandOut(IDSE_ELEMENT* element, VARIANT* out) {
  element->AddRef();
  V_VT(out) = VT_UNKNOWN;
  V_UNKNOWN(out) = element;
}

// One step on, wrapping as the 32-bit counter it is rather than overflowing.
int32_t StepOn(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) + 1u); }

}  // namespace

HRESULT CollectionElement::Next(ULONG, VARIANT* rgVar, ULONG*) {
  if (rgVar == nullptr) return E_POINTER;
  V_VT(rgVar) = VT_EMPTY;
  if (cursor_ == nullptr) return S_OK;
  RowCursor& c = *cursor_;
  c.rowPosition = StepOn(c.rowPosition);
  if (c.rowPosition == 0 && c.listMarked == 0 && c.lastList > 0) {
    // A group starts, and there are several: the collection marks it.
    if (c.listIndex < c.lastList) {
      HandOut(Primary(), rgVar);
      c.listIndex = StepOn(c.listIndex);
      c.listMarked = 1;
    }
    return S_OK;
  }
  if (c.rowPosition > c.lastRow && c.listIndex < c.lastList) {
    // The end of a group, ready for the next one.
    c.rowPosition = -1;
    c.listMarked = 0;
  } else if (c.rowPosition <= c.lastRow && row_ != nullptr) {
    HandOut(row_, rgVar);
  }
  return S_OK;
}

HRESULT CollectionElement::Skip(ULONG celt) {
  if (cursor_ == nullptr) return S_OK;
  RowCursor& c = *cursor_;
  const auto lastRow = static_cast<uint32_t>(c.lastRow);
  if (celt > lastRow) {
    c.listIndex = static_cast<int32_t>(celt / (lastRow + 1u));
    c.rowPosition = static_cast<int32_t>(celt % (lastRow + 1u));
  } else {
    c.listIndex = 0;
    c.rowPosition = static_cast<int32_t>(celt);
  }
  return S_OK;
}

HRESULT CollectionElement::Reset() {
  if (cursor_ != nullptr) cursor_->rowPosition = -1;
  return S_OK;
}

HRESULT CollectionElement::Clone(IEnumVARIANT** ppEnum) {
  if (ppEnum == nullptr) return E_POINTER;
  *ppEnum = nullptr;
  return S_OK;
}

HRESULT CollectionElement::FindElement(INT ElementId, IDSE_ELEMENT** pElement) {
  if (pElement == nullptr) return E_POINTER;
  *pElement = nullptr;
  // An inner collection is not searched.
  ElementObject* own = FromInterface(row_);
  if (row_ == nullptr || (own != nullptr && own->Type() == DSE_COLLECTION)) return S_FALSE;
  return FindScalar(row_, ElementId, pElement);
}

}  // namespace orvalink
