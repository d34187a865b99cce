// CollectionElement; see collection_element.h.
#include "elements/collection_element.h"

#include <memory>
#include <vector>

#include "elements/composite_element.h"
#include "elements/device_settings.h"
#include "elements/read_ahead.h"
#include "platform/no_throw_call.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"
#include "snmp/read_memory.h"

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
  // A table that names exactly one index entry is one group of rows.
  const Grouping grouping = definition != nullptr && definition->IndexCount() == 1
                                ? Grouping::kOneGroup
                                : Grouping::kByFirstIndex;
  if (!NoThrowCall([&] { cursor_ = std::make_shared<RowCursor>(grouping); })) {
    return;  // out of memory: a collection without rows
  }
  // Only the first child is the row; further children are not used.
  if (node != nullptr && node->ChildCount() > 0) {
    row_ = BuildChildElement(context_, node->Child(0), cursor_, Primary());
  }
}

CollectionElement::~CollectionElement() = default;

namespace {

// Appends element, when it is a scalar, or the scalars below it through the
// module's own composites, in child order; an inner collection's columns
// are its own.
void CollectColumns(IDSE_ELEMENT* element, std::vector<IDSE_ELEMENT*>* columns) {
  ElementObject* own = FromInterface(element);
  if (own == nullptr) return;
  if (own->Type() == DSE_SCALAR) {
    columns->push_back(element);
  } else if (own->Type() == DSE_COMPOSITE) {
    for (IDSE_ELEMENT* child : own->Owned()) CollectColumns(child, columns);
  }
}

}  // namespace

HRESULT CollectionElement::Configure(IDSE_ELEMENT* settingsParent) noexcept {
  return ConfigureSubtree(*this, settingsParent);
}

HRESULT CollectionElement::GetValue(IDSECallback* pCallback) {
  const auto alive = KeepAlive();
  const ReadScope read;
  callback_ = pCallback;
  exchanges_ = ExchangeTally();
  HRESULT result = S_OK;
  if (row_ != nullptr) {
    // The columns are walked in lockstep before the row passes GetValue on
    // to them. Each column scalar tells the cursor when its read completed;
    // the rows are grouped from all of them when they are next asked for.
    std::vector<IDSE_ELEMENT*> columns;
    if (!NoThrowCall([&] { CollectColumns(row_, &columns); })) columns.clear();  // each walks alone
    ReadColumnsAhead(context_, columns, &exchanges_);
    KeepRefusal(&result, row_->GetValue(static_cast<IDSECallback*>(this)));
    DropReadAhead(columns);
  } else {
    ReportTo(callback_);
  }
  return result;
}

HRESULT CollectionElement::Complete(IDSE_ELEMENT*) {
  AddExchangesOf(Owned(), &exchanges_);  // the row's own, before the host may ask
  ReportTo(callback_);
  return S_OK;
}

HRESULT CollectionElement::SetValue(IDSECallback* pCallback) {
  const auto alive = KeepAlive();
  callback_ = pCallback;
  exchanges_ = ExchangeTally();
  HRESULT result = S_OK;
  if (row_ != nullptr) KeepRefusal(&result, row_->SetValue(pCallback));
  AddExchangesOf(Owned(), &exchanges_);
  return result;
}

HRESULT CollectionElement::get_RefreshTime(INT* pTime) {
  if (pTime == nullptr) return E_POINTER;
  if (row_ == nullptr) {
    *pTime = 0;
    return S_OK;
  }
  return row_->get_RefreshTime(pTime);
}

ElementOutcome CollectionElement::Outcome() noexcept { return OutcomeOf(row_); }

DSE_ELEMENT_STATE CollectionElement::State() noexcept { return StateOf(row_); }

HRESULT CollectionElement::get_ElementCollectionID(INT* pCollectionID) {
  return WriteOut(pCollectionID, elementId_);
}

HRESULT CollectionElement::get_ElementRowCount(INT* pRowCount) {
  return WriteOut(pRowCount, cursor_ != nullptr ? cursor_->RowCount() : 0);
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

}  // namespace

HRESULT CollectionElement::Next(ULONG, VARIANT* rgVar, ULONG*) {
  if (rgVar == nullptr) return E_POINTER;
  V_VT(rgVar) = VT_EMPTY;
  if (cursor_ == nullptr) return S_OK;
  switch (cursor_->Next()) {
    case RowCursor::Step::kGroupMarker: HandOut(Primary(), rgVar); break;
    case RowCursor::Step::kRow:
      if (row_ != nullptr) HandOut(row_, rgVar);
      break;
    case RowCursor::Step::kEnd: break;
  }
  return S_OK;
}

HRESULT CollectionElement::Skip(ULONG celt) {
  if (cursor_ != nullptr) cursor_->Skip(celt);
  return S_OK;
}

HRESULT CollectionElement::Reset() {
  if (cursor_ != nullptr) cursor_->Reset();
  return S_OK;
}

const OidArray* CollectionElement::RowInstance() noexcept {
  return cursor_ != nullptr ? cursor_->CurrentInstance() : nullptr;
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
