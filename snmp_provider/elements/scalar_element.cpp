// ScalarElement; see scalar_element.h.
#include "elements/scalar_element.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "elements/value_helpers.h"
#include "engine/provider_engine.h"
#include "platform/no_throw_call.h"
#include "schema/definition_tree.h"
#include "schema/element_definition.h"
#include "schema/schema_table.h"
#include "snmp/date_and_time.h"
#include "snmp/read_memory.h"
#include "snmp/snmp_call.h"

namespace orvalink {

DSE_ELEMENT_STATE StateFromOutcome(SnmpOutcome outcome) noexcept {
  switch (outcome) {
    case SnmpOutcome::kSuccess: return DSE_ELEMENT_NO_ERROR;
    case SnmpOutcome::kNoAnswer:
    case SnmpOutcome::kNoUsableReply: return DSE_ELEMENT_OPTIMEOUT;
    case SnmpOutcome::kErrorStatus:
    case SnmpOutcome::kAbsent: return DSE_ELEMENT_OP_GEN_ERROR;
    case SnmpOutcome::kTransportError:
    case SnmpOutcome::kRefusedValue:
    case SnmpOutcome::kUnusableReply:
    case SnmpOutcome::kAuthenticationFailed:
    case SnmpOutcome::kPrivacyFailed:
    case SnmpOutcome::kUnknownUser:
    case SnmpOutcome::kUnsupportedSecurityLevel:
    case SnmpOutcome::kUnknownEngine:
    case SnmpOutcome::kNotInTimeWindow: return DSE_ELEMENT_OP_TRANSPORT_ERROR;
  }
  return DSE_ELEMENT_OP_GEN_ERROR;
}

DSE_ELEMENT_OUTCOME OutcomeCode(SnmpOutcome outcome) noexcept {
  switch (outcome) {
    case SnmpOutcome::kSuccess: return DSE_OUTCOME_OK;
    case SnmpOutcome::kNoAnswer: return DSE_OUTCOME_NO_ANSWER;
    case SnmpOutcome::kNoUsableReply:
    case SnmpOutcome::kUnusableReply: return DSE_OUTCOME_UNUSABLE_REPLIES;
    case SnmpOutcome::kErrorStatus: return DSE_OUTCOME_DEVICE_ERROR;
    case SnmpOutcome::kAbsent: return DSE_OUTCOME_ABSENT;
    case SnmpOutcome::kTransportError:
    case SnmpOutcome::kRefusedValue: return DSE_OUTCOME_NOT_SENT;
    case SnmpOutcome::kAuthenticationFailed: return DSE_OUTCOME_AUTHENTICATION_FAILED;
    case SnmpOutcome::kPrivacyFailed: return DSE_OUTCOME_PRIVACY_FAILED;
    case SnmpOutcome::kUnknownUser: return DSE_OUTCOME_UNKNOWN_USER;
    case SnmpOutcome::kUnsupportedSecurityLevel: return DSE_OUTCOME_UNSUPPORTED_SECURITY_LEVEL;
    case SnmpOutcome::kUnknownEngine: return DSE_OUTCOME_UNKNOWN_ENGINE;
    case SnmpOutcome::kNotInTimeWindow: return DSE_OUTCOME_NOT_IN_TIME_WINDOW;
  }
  return DSE_OUTCOME_DEVICE_ERROR;
}

DSE_ELEMENT_STATE ScalarElement::State() noexcept { return StateFromOutcome(outcome_); }

ElementOutcome ScalarElement::Outcome() noexcept {
  const DSE_ELEMENT_OUTCOME code = OutcomeCode(outcome_);
  // The error status is that of the last reply used: the one that ended the
  // read (a group's request goes on without the binding it names).
  return {code, code == DSE_OUTCOME_DEVICE_ERROR ? exchanges_.errorStatus : 0};
}

ScalarElement::ScalarElement(ElementContext& context, const DefinitionNode* node,
                             std::shared_ptr<RowCursor> cursor, IDSE_ELEMENT* owner) noexcept
    : ElementImpl(context, owner), cursor_(std::move(cursor)) {
  if (cursor_ != nullptr) cursor_->AddColumn(&lists_);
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

ScalarElement::~ScalarElement() {
  if (cursor_ != nullptr) cursor_->RemoveColumn(&lists_);
}

HRESULT ScalarElement::Configure(IDSE_ELEMENT* settingsParent) noexcept {
  return ConfigureFromParent(context_, &settings_, settingsParent);
}

void ScalarElement::RefreshSettings() noexcept {
  ReadSettings(FindSettingsParent(this), &settings_);
}

ReadAhead* ScalarElement::BeginReadAhead(bool column, SnmpCall* call) noexcept {
  // A read ahead of the other kind (the columns a collection read ahead,
  // when the row asks for gets) is left alone.
  if (inTable_ != column || oidText_[0] == '\0') return nullptr;
  ahead_.reset();
  RefreshSettings();
  if (settings_.Problem() != nullptr) return nullptr;
  ahead_.reset(new (std::nothrow) ReadAhead);
  if (!ahead_) return nullptr;
  if (!NoThrowCall([&] { ahead_->settings = settings_; })) {
    ahead_.reset();
    return nullptr;
  }
  settings_.ForgetSecrets();  // the read ahead holds them until it is taken or dropped
  const DeviceSettings& s = ahead_->settings;
  *call = SnmpCall{oidText_,  s.address, s.readCommunity, s.timeout,
                   s.retries, syntax_,   s.version,       &s.security};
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
  exchanges_ = ahead->exchanges;
  readAhead_ = true;
  return true;
}

HRESULT ScalarElement::GetValue(IDSECallback* pCallback) {
  const ReadScope read;
  return RunOperation(pCallback, [this](ProviderEngine* engine, SnmpOutcome* outcome) {
    ClearLists(&lists_);  // also a value put and not yet written
    if (!TakeReadAhead(outcome) && engine != nullptr) {
      const DeviceSettings& s = settings_;
      const SnmpCall call{oidText_,  s.address, s.readCommunity, s.timeout,
                          s.retries, syntax_,   s.version,       &s.security};
      auto exchange = inTable_ ? &ProviderEngine::SnmpWalk : &ProviderEngine::SnmpGet;
      (engine->*exchange)(call, &lists_, outcome, &exchanges_);
    }
    if (cursor_ != nullptr) cursor_->ColumnRead();  // the table's rows are grouped anew
  });
}

HRESULT ScalarElement::SetValue(IDSECallback* pCallback) {
  return RunOperation(pCallback, [this](ProviderEngine* engine, SnmpOutcome* outcome) {
    if (engine == nullptr) return;
    const DeviceSettings& s = settings_;
    const SnmpCall call{oidText_,  s.address, s.writeCommunity, s.timeout,
                        s.retries, syntax_,   s.version,        &s.security};
    engine->SnmpSet(call, &lists_, outcome, &exchanges_);
  });
}

template <class Exchange>
HRESULT ScalarElement::RunOperation(IDSECallback* callback, Exchange exchange) noexcept {
  const auto alive = KeepAlive();
  callback_ = callback;
  RefreshSettings();
  exchanges_ = ExchangeTally();
  readAhead_ = false;
  HRESULT result = S_OK;
  SnmpOutcome outcome = SnmpOutcome::kTransportError;  // no engine: nothing sent
  if (settings_.Problem() != nullptr) {
    ahead_.reset();
    outcome = SnmpOutcome::kRefusedValue;
    result = E_INVALIDARG;
  } else {
    exchange(context_.engine, &outcome);
  }
  settings_.ForgetSecrets();
  outcome_ = outcome;
  CompleteOperation();
  return result;
}

void ScalarElement::CompleteOperation() noexcept {
  if (syntax_ == kMapSyntaxDateAndTime) {
    for (ValueRecord& record : lists_[0]) DateAndTimeToDate(&record);
  }
  ReportTo(callback_);
}

HRESULT ScalarElement::Complete(IDSE_ELEMENT*) {
  CompleteOperation();
  return S_OK;
}

const OidArray* ScalarElement::RowInstance() noexcept {
  // A row the column lacks is still the row.
  if (cursor_ != nullptr) return cursor_->CurrentInstance();
  if (!inTable_) return nullptr;
  const ValueRecord* record = AddressedRecord(lists_, nullptr);
  return record != nullptr && record->HasInstance() ? &record->instance : nullptr;
}

HRESULT ScalarElement::get_RefreshTime(INT* pTime) { return WriteOut(pTime, kind_); }

HRESULT ScalarElement::get_ElementCollectionID(INT* pCollectionID) {
  if (pCollectionID == nullptr) return E_POINTER;
  *pCollectionID = collectionId_;
  return collectionId_ == -1 ? E_FAIL : S_OK;
}

HRESULT ScalarElement::get_ElementValue(VARIANT* pValue) {
  if (pValue == nullptr) return E_POINTER;
  const ValueRecord* record = AddressedRecord(lists_, cursor_.get());
  if (record == nullptr) {
    VariantClear(pValue);
    return S_OK;
  }
  VariantCopy(pValue, const_cast<VARIANT*>(&record->value));  // only read
  return S_OK;
}

HRESULT ScalarElement::put_ElementValue(VARIANT* pValue) {
  if (pValue == nullptr) return E_POINTER;
  ValueRecord* record = AddressedRecord(lists_, cursor_.get());
  // Inside a table a value goes to a row that was read, never to a guessed
  // one: a column of a row whose cursor stands on no row, or one read on its
  // own without a record, refuses it. A row the column lacks takes a new
  // record with the row's instance.
  const OidArray* row = cursor_ != nullptr ? cursor_->CurrentInstance() : nullptr;
  if (record == nullptr && (cursor_ != nullptr || inTable_) && row == nullptr) return E_INVALIDARG;

  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, pValue);
  if (FAILED(hr)) return hr;
  if (record == nullptr) {
    // The first record of a scalar outside tables, or the row's record of a
    // column, in its place among the others.
    ValueList& list = lists_[0];
    const size_t place = row != nullptr ? InstancePlace(list, *row) : 0;
    const bool added = NoThrowCall([&] {
      ValueRecord fresh;
      if (row != nullptr) fresh.instance = *row;
      record = &*list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), std::move(fresh));
    });
    if (!added) {
      VariantClear(&copy);
      return E_OUTOFMEMORY;
    }
  }
  VariantClear(&record->value);
  record->value = copy;
  record->modified = 1;
  return S_OK;
}

}  // namespace orvalink
