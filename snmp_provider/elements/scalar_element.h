// ScalarElement: the element of type DSE_SCALAR, the host's handle on one
// SNMP value of the device.
//
// Built on a definition of kind "dynamic", "static" or "fixed": outside a
// table it stands for one object instance and reads it with one get; inside a
// table (the definition's in-table flag) it stands for a column and reads
// every instance with a table walk into value list 1, each record with its
// instance. A scalar built without a definition is a settings element (ids 999,
// 996, 995, 997, 998) that only holds the value the host or the module put in.
//
// The element owns its five value lists and its device settings. Its parent
// (the owner it was built below, or the element SetParent gave it) and the
// host's callback are plain pointers, not references. A scalar of a
// collection's row registers its lists with that collection's RowCursor,
// which it shares with the collection, and reads and writes the record of
// the row the cursor stands on.
//
// GetValue and SetValue run the whole exchange on the caller's thread and
// call the host's Complete before they return; a GetValue takes instead
// what the element's group read ahead for it (read_ahead.h), when there is
// such a read made with the element's current settings. Host's apartment
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "contract/dse_interfaces.h"
#include "elements/device_settings.h"
#include "elements/element_impl.h"
#include "elements/read_ahead.h"
#include "elements/row_cursor.h"
#include "schema/oid_array.h"
#include "snmp/snmp_call.h"
#include "snmp/snmp_outcome.h"
#include "snmp/value_list.h"

namespace orvalink {

class DefinitionNode;
class ProviderEngine;

class ScalarElement final : public ElementImpl<IDSE_SCALAR, IID_IDSE_SCALAR> {
 public:
  // context: the module's (its engine carries out the exchanges); it must
  // outlive the element. node: the definition the element stands for (read
  // during construction only), or null for a settings element. cursor: the
  // row cursor of the collection whose row this element belongs to, or null.
  // owner: the element this one is built below, or null for a top-level
  // element; not counted. The reference count starts at 0.
  ScalarElement(ElementContext& context, const DefinitionNode* node,
                std::shared_ptr<RowCursor> cursor, IDSE_ELEMENT* owner) noexcept;
  ~ScalarElement() override;

  // IDSE_ELEMENT (the other slots are ElementImpl's).
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) override;
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) override;
  // The definition's kind code: 0 "dynamic", 1 "static", 2 "fixed".
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) override;
  // The id of the table enclosing the definition; -1 with E_FAIL outside
  // tables.
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) override;

  // IDSE_SCALAR. The record addressed is position 0 of value list 1, or for
  // a scalar of a collection's row the record of the row the cursor stands
  // on (found by its instance). get_ElementValue: a copy of it, VT_EMPTY
  // when there is none. put_ElementValue: stores a copy in it and marks it
  // for the next SetValue, which writes it to its instance; for a row the
  // column lacks, a new record of the row's instance; for a scalar outside
  // tables with an empty list, a new record. E_INVALIDARG, changing nothing,
  // for a scalar inside a table that addresses no row: a row's column whose
  // cursor stands on none (no read yet, past a group's end), a column read
  // on its own that holds no record.
  HRESULT STDMETHODCALLTYPE get_ElementValue(VARIANT* pValue) override;
  HRESULT STDMETHODCALLTYPE put_ElementValue(VARIANT* pValue) override;

  // IDSECallback, called by the element itself only: CompleteOperation.
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) override;

  // ElementObject.
  DSE_ELEMENT_TYPE Type() const noexcept override { return DSE_SCALAR; }
  HRESULT Configure(IDSE_ELEMENT* settingsParent) noexcept override;
  DSE_ELEMENT_STATE State() noexcept override;
  ElementOutcome Outcome() noexcept override;
  ExchangeTally UncountedExchanges() noexcept override {
    return readAhead_ ? ExchangeTally() : exchanges_;
  }
  // Inside a table: the instance of the record the element addresses.
  const OidArray* RowInstance() noexcept override;

  // Reading ahead (read_ahead.h): for an element whose GetValue reads with a
  // walk (column set: a column of a table) or with a get (column clear),
  // refreshes the settings as GetValue does, opens a new read ahead
  // (dropping any earlier one) and writes the call that GetValue would make
  // into *call, its texts pointing into the element and its read ahead.
  // Null, and nothing changed, for an element that reads otherwise (the
  // other way, or nothing for a settings element); null, the earlier read
  // ahead dropped, when memory runs out or the settings are refused (the
  // element's GetValue then refuses them).
  // The read ahead is the element's until its next GetValue takes it or
  // EndReadAhead drops it.
  ReadAhead* BeginReadAhead(bool column, SnmpCall* call) noexcept;
  void EndReadAhead() noexcept { ahead_.reset(); }

  const DeviceSettings& settings() const { return settings_; }
  const ValueLists& lists() const { return lists_; }
  const char* oidText() const { return oidText_; }
  bool writable() const { return writable_; }

 private:
  // Ends every operation: dates for DateAndTime values, then the host's
  // Complete.
  void CompleteOperation() noexcept;
  void RefreshSettings() noexcept;
  // The frame of GetValue and SetValue: the settings refreshed, the
  // exchange run with the module's engine (null when there is none), its
  // outcome kept as the state, the passphrases forgotten, then
  // CompleteOperation. Settings that no request may go out with
  // (DeviceSettings::Problem) send nothing: the outcome of a refused value,
  // E_INVALIDARG returned after the Complete. Else S_OK.
  template <class Exchange>
  HRESULT RunOperation(IDSECallback* callback, Exchange exchange) noexcept;
  // Appends what was read ahead to the lists and sets *outcome, when a read
  // ahead made with the current settings is open; drops it in every case.
  bool TakeReadAhead(SnmpOutcome* outcome) noexcept;

  ValueLists lists_;
  // Shared with the collection, so that an element the host still holds
  // after its collection went reads a cursor that is still there. Non-null
  // exactly for a scalar of a collection's row.
  const std::shared_ptr<RowCursor> cursor_;
  bool inTable_ = false;
  bool writable_ = false;  // kept for hosts and tools; no operation checks it
  int32_t syntax_ = 0;
  int32_t kind_ = 0;
  INT collectionId_ = -1;
  DeviceSettings settings_;
  char oidText_[kMaxOidTextLength + 1] = {};
  IDSECallback* callback_ = nullptr;             // not counted
  SnmpOutcome outcome_ = SnmpOutcome::kSuccess;  // of the latest operation
  std::unique_ptr<ReadAhead> ahead_;
  // The latest GetValue took what the owner read ahead (and counted).
  bool readAhead_ = false;
};

// The state a host reads after an operation that ended with outcome.
DSE_ELEMENT_STATE StateFromOutcome(SnmpOutcome outcome) noexcept;
// The code IDSE_ELEMENT_INFO2 gives for an operation's outcome.
DSE_ELEMENT_OUTCOME OutcomeCode(SnmpOutcome outcome) noexcept;

}  // namespace orvalink
