// CollectionElement: the element of type DSE_COLLECTION, the rows of an SNMP
// table, and its own iterator over them (IDSE_EP_ITERATOR).
//
// Built on a definition of kind "table", it owns one row element, built for
// the table's first child definition (normally the entry, a composite of the
// column scalars), and the RowCursor that every scalar of that row shares.
// Each column scalar reads its whole column with a table walk; the cursor
// lines the columns' records up into rows by instance and groups them by the
// first index (row_cursor.h), so a column the device does not have, or lacks
// some rows of, reads as empty in those rows instead of hiding or shifting
// them. The iterator moves the shared cursor, and the row's scalars read the
// record of the row it stands on. With several groups the iterator hands
// out the collection itself as the marker of each group before the group's
// rows.
//
// AddRef and Release are passed on to the row before the own count changes,
// as a composite does for its children. A table without a child definition
// has no row: it completes a GetValue at once, finds nothing and reports a
// refresh time of 0. Host's apartment thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "contract/dse_interfaces.h"
#include "elements/element_impl.h"
#include "elements/row_cursor.h"

namespace orvalink {

class DefinitionNode;

class CollectionElement final
    : public ElementImpl<IDSE_COLLECTION, IID_IDSE_COLLECTION, IDSE_EP_ITERATOR> {
 public:
  // context: the module's, passed on to the row; it must outlive the
  // element. node: the table's definition-tree node (read during
  // construction only). owner: the element this one is built below, or null
  // for a top-level collection; not counted. The reference count starts at 0.
  CollectionElement(ElementContext& context, const DefinitionNode* node,
                    IDSE_ELEMENT* owner) noexcept;
  ~CollectionElement() override;

  // IDSE_ELEMENT (the other slots are ElementImpl's).
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  // The row's refresh time; 0 without a row.
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  // The collection's own id.
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;

  // IDSE_COLLECTION. The row count is that of all groups as of the latest
  // completed column reads (1 before the first read, 0 for a table that
  // read no record).
  HRESULT STDMETHODCALLTYPE get_ElementRowCount(INT* pRowCount) override;
  HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) override;
  HRESULT STDMETHODCALLTYPE get_ElementHasIndex1051(INT* pHasIndex) override;

  // IDSE_EP_ITERATOR: one VARIANT per Next (the collection as a group
  // marker, the row, or VT_EMPTY), always S_OK; Skip sets an absolute place
  // counting the rows of the groups in order; Reset goes back before the
  // first group; Clone makes no copy. FindElement searches the row (an
  // inner collection is not searched).
  HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindElement(INT ElementId, IDSE_ELEMENT** pElement) override;

  // IDSECallback: the row's completion, reported to the host.
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) override;

  // ElementObject.
  DSE_ELEMENT_TYPE Type() const noexcept override { return DSE_COLLECTION; }
  HRESULT Configure(IDSE_ELEMENT* settingsParent) noexcept override;
  DSE_ELEMENT_STATE State() noexcept override;
  ElementOutcome Outcome() noexcept override;
  // The instance of the row the cursor stands on.
  const OidArray* RowInstance() noexcept override;

  // The row cursor; null only when it could not be allocated (no row).
  RowCursor* cursor() const { return cursor_.get(); }
  // The row element, or null for a table without a child definition.
  IDSE_ELEMENT* row() const { return row_; }

  std::span<IDSE_ELEMENT* const> Owned() noexcept override {
    return row_ != nullptr ? std::span<IDSE_ELEMENT* const>(&row_, 1)
                           : std::span<IDSE_ELEMENT* const>();
  }

 private:
  INT hasIndex1051_ = 0;
  std::shared_ptr<RowCursor> cursor_;  // shared with the row's scalars
  IDSE_ELEMENT* row_ = nullptr;
  IDSECallback* callback_ = nullptr;  // not counted
};

// The index entry whose presence get_ElementHasIndex1051 reports.
inline constexpr int32_t kReportedIndexEntry = 1051;

}  // namespace orvalink
