// ScalarElement; see scalar_element.h.
#include "elements/scalar_element.h"

#include <algorithm>
#include <new>

#include "elements/value_helpers.h"
#include "engine/provider_engine.h"
#include "platform/no_throw_call.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"
#include "schema/schema_table.h"
#include "snmp/date_and_time.h"
#include "snmp/snmp_call.h"

namespace orvalink {

DSE_ELEMENT_STATE StateFromOutcome(SnmpOutcome outcome) noexcept {
  switch (outcome) {
    case SnmpOutcome::kSuccess: return DSE_ELEMENT_NO_ERROR;
    case SnmpOutcome::kNoAnswer: return DSE_ELEMENT_OPTIMEOUT;
    case SnmpOutcome::kErrorStatus: return DSE_ELEMENT_OP_GEN_ERROR;
    case SnmpOutcome::kTransportError:
    case SnmpOutcome::kRefusedValue: return DSE_ELEMENT_OP_TRANSPORT_ERROR;
  }
  return DSE_ELEMENT_OP_GEN_ERROR;
}

ScalarElement::ScalarElement(ElementContext& context, const DefinitionNode* node,
                             std::shared_ptr<RowCursor> cursor, IDSE_ELEMENT* owner) noexcept
    : ElementImpl(context, owner), cursor_(std::move(cursor)) {
  const ElementDefinition* definition = node != nullptr ? node->definition() : nullptr;
  if (definition == nullptr) return;
  elementId_ = definition->id;
  description_ = ElementDescription::Of(definition);
  syntax_ = definition->syntax;
  kind_ = definition->kind;
  inTable_ = definition->InTable();
  writable_ = definition->IsWritable();
  FormatOidText(definition->oid, oidText_, sizeof oidText_);
  ProviderEngine* engine = context_.engine;
  const SchemaTable* schema = engine != nullptr ? engine->Schema() : nullptr;
  if (schema == nullptr) return;
  if (const ElementDefinition* table = schema->FindEnclosingTable(definition->oid, kFirstWithOid)) {
    collectionId_ = table->id;
  }
}

ScalarElement::~ScalarElement() = default;

HRESULT ScalarElement::Configure(IDSE_ELEMENT* settingsParent) noexcept {
  return ConfigureFromParent(context_, &settings_, settingsParent);
}

void ScalarElement::RefreshSettings() noexcept {
  ReadSettings(FindSettingsParent(this), &settings_);
}

ReadAhead* ScalarElement::BeginReadAhead(SnmpCall* call) noexcept {
  ahead_.reset();
  RefreshSettings();
  if (inTable_ || oidText_[0] == '\0') return nullptr;
  ahead_.reset(new (std::nothrow) ReadAhead);
  if (!ahead_) return nullptr;
  const DeviceSettings& s = ahead_->settings = settings_;
  *call = SnmpCall{oidText_, s.address, s.readCommunity, s.timeout, s.retries, syntax_, s.version};
  return ahead_.get();
}

bool ScalarElement::TakeReadAhead(SnmpOutcome* outcome) noexcept {
  const std::unique_ptr<ReadAhead> ahead = std::move(ahead_);
  if (!ahead || !ahead->settings.SameReadAs(settings_)) return false;
  // Appended, as an exchange appends: the lists keep their storage.
  for (int k = 0; k < kValueListCount; ++k) {
    for (ValueRecord& record : ahead->lists[k]) lists_[k].push_back(std::move(record));
  }
  *outcome = ahead->outcome;
  return true;
}

HRESULT ScalarElement::GetValue(IDSECallback* pCallback) {
  RunOperation(pCallback, [this](ProviderEngine* engine, SnmpOutcome* outcome) {
    ClearLists(&lists_);  // also a value put and not yet written
    if (TakeReadAhead(outcome) || engine == nullptr) return;
    const DeviceSettings& s = settings_;
    const SnmpCall call{oidText_,  s.address, s.readCommunity, s.timeout,
                        s.retries, syntax_,   s.version};
    auto exchange = inTable_ ? &ProviderEngine::SnmpWalk : &ProviderEngine::SnmpGet;
    (engine->*exchange)(call, &lists_, outcome);
  });
  return S_OK;
}

HRESULT ScalarElement::SetValue(IDSECallback* pCallback) {
  RunOperation(pCallback, [this](ProviderEngine* engine, SnmpOutcome* outcome) {
    if (engine == nullptr) return;
    const DeviceSettings& s = settings_;
    const SnmpCall call{oidText_,  s.address, s.writeCommunity, s.timeout,
                        s.retries, syntax_,   s.version};
    engine->SnmpSet(call, &lists_, outcome);
  });
  return S_OK;
}

template <class Exchange>
void ScalarElement::RunOperation(IDSECallback* callback, Exchange exchange) noexcept {
  const auto alive = KeepAlive();
  callback_ = callback;
  RefreshSettings();
  SnmpOutcome outcome = SnmpOutcome::kTransportError;  // no engine: nothing sent
  exchange(context_.engine, &outcome);
  state_ = StateFromOutcome(outcome);
  CompleteOperation();
}

void ScalarElement::CompleteOperation() noexcept {
  if (syntax_ == kMapSyntaxDateAndTime) {
    for (ValueRecord& record : lists_[0]) DateAndTimeToDate(&record);
  }
  if (cursor_ != nullptr) {
    // The table's extent is that of its longest column: a column the device
    // leaves out must not hide the rows the others hold.
    const auto lastRow = static_cast<int32_t>(lists_[0].size()) - 1;
    cursor_->lastRow = std::max(cursor_->lastRow, lastRow);
    int32_t withStorage = 0;
    while (withStorage < kValueListCount && lists_[withStorage].capacity() > 0) ++withStorage;
    cursor_->lastList = std::max(cursor_->lastList, withStorage - 1);
  }
  ReportTo(callback_);
}

HRESULT ScalarElement::Complete(IDSE_ELEMENT*) {
  CompleteOperation();
  return S_OK;
}

const OidArray* ScalarElement::RowInstance() noexcept {
  if (!inTable_) return nullptr;
  const ValueRecord* record = FindRecord(lists_, SelectRecord(lists_, cursor_.get()));
  return record != nullptr && record->FromWalk() ? &record->instance : nullptr;
}

HRESULT ScalarElement::get_RefreshTime(INT* pTime) { return WriteOut(pTime, kind_); }

HRESULT ScalarElement::get_ElementCollectionID(INT* pCollectionID) {
  if (pCollectionID == nullptr) return E_POINTER;
  *pCollectionID = collectionId_;
  return collectionId_ == -1 ? E_FAIL : S_OK;
}

HRESULT ScalarElement::get_ElementValue(VARIANT* pValue) {
  if (pValue == nullptr) return E_POINTER;
  const ValueRecord* record = FindRecord(lists_, SelectRecord(lists_, cursor_.get()));
  if (record == nullptr) {
    VariantClear(pValue);
    return S_OK;
  }
  VariantCopy(pValue, const_cast<VARIANT*>(&record->value));  // only read
  return S_OK;
}

HRESULT ScalarElement::put_ElementValue(VARIANT* pValue) {
  if (pValue == nullptr) return E_POINTER;
  RecordPosition where = SelectRecord(lists_, cursor_.get());
  if (where.listIndex < 0 || where.listIndex >= kValueListCount) return E_INVALIDARG;
  ValueList& list = lists_[static_cast<size_t>(where.listIndex)];
  ValueRecord* record = FindRecord(lists_, where);
  // A list that holds records is only changed at one of them; a position
  // outside them (before the first row, after the last) is refused.
  if (record == nullptr && !list.empty()) return E_INVALIDARG;

  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, pValue);
  if (FAILED(hr)) return hr;
  if (record == nullptr && !NoThrowCall([&] { record = &list.emplace_back(); })) {
    VariantClear(&copy);
    return E_OUTOFMEMORY;
  }
  VariantClear(&record->value);
  record->value = copy;
  record->modified = 1;
  return S_OK;
}

}  // namespace orvalink
