// SnmpGet, SnmpGetAll and SnmpSet over the SNMP client library; the walks
// are column_walk.cpp's.
#include "snmp/snmp_operations.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schema/oid_array.h"
#include "schema/schema_table.h"
#include "snmp/exchange_support.h"
#include "snmp/value_conversion.h"
#include "snmp_client/address.h"
#include "snmp_client/oid.h"
#include "snmp_client/pdu.h"
#include "snmp_client/snmp.h"
#include "snmp_client/status.h"
#include "snmp_client/target.h"
#include "snmp_client/vb.h"

namespace orvalink {

namespace {

using snmp_client::CTarget;
using snmp_client::Oid;
using snmp_client::Pdu;
using snmp_client::Vb;

}  // namespace

int32_t SnmpGet(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                SnmpOutcome* outcome, ExchangeTally* exchanges) {
  return ReadOne(SnmpGetAll, context, call, lists, outcome, exchanges);
}

void SnmpGetAll(const SnmpContext& context, std::span<SnmpRead> reads, ExchangeTally* total) {
  if (reads.empty()) return;
  const CTarget target = MakeTarget(reads[0].call);
  const bool v2c = reads[0].call.version == kSnmpVersion2c;
  BatchQueue todo(1);
  for (size_t i = 0; i < reads.size(); ++i) {
    SnmpRead& read = reads[i];
    read.result = 0;
    read.outcome = SnmpOutcome::kSuccess;
    read.exchanges = ExchangeTally();
    if (!FitsRequest(read.call.oidText)) {
      read.outcome = SnmpOutcome::kRefusedValue;
      continue;
    }
    if (todo.back().size() == kMaxBindingsPerRequest) todo.emplace_back();
    todo.back().push_back(i);
  }

  while (!todo.empty()) {
    Batch batch = std::move(todo.front());
    todo.pop_front();
    if (batch.empty()) continue;
    Pdu pdu;
    for (size_t i : batch) pdu += Vb(Oid(reads[i].call.oidText));
    snmp_client::ExchangeCounts counts;
    const int status = context.session->get(pdu, target, &counts);
    KeepStatus(context, status);
    CountRequest(counts, status == snmp_client::kSnmpSuccess ? &pdu : nullptr, reads, batch, total);
    const bool several = batch.size() > 1;
    if (status != snmp_client::kSnmpSuccess ||
        static_cast<size_t>(pdu.get_vb_count()) != batch.size()) {
      // No answer may mean one object the device never answers: only a
      // request of that binding alone tells.
      if (several) {
        AskEachAlone(batch, &todo);
      } else {
        reads[batch[0]].outcome =
            status != snmp_client::kSnmpSuccess
                ? OutcomeOfStatus(status)
                : SnmpOutcome::kTransportError;  // a Response without a binding
      }
      continue;
    }
    const int error = pdu.get_error_status();
    if (error != snmp_client::kErrorNoError) {
      const int index = pdu.get_error_index();
      if (!several) {
        reads[batch[0]].outcome = SnmpOutcome::kErrorStatus;
      } else if (error == snmp_client::kErrorNoSuchName && index >= 1 &&
                 static_cast<size_t>(index) <= batch.size()) {
        // RFC 1157 4.1.2: the first binding the agent has no object for.
        reads[batch[static_cast<size_t>(index) - 1]].outcome = SnmpOutcome::kErrorStatus;
        batch.erase(batch.begin() + (index - 1));
        todo.push_front(std::move(batch));
      } else if (error == snmp_client::kErrorTooBig) {
        AskInHalves(batch, &todo);
      } else {
        AskEachAlone(batch, &todo);  // genErr or an index that names no binding
      }
      continue;
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      SnmpRead& read = reads[batch[k]];
      const Vb& vb = pdu[static_cast<int>(k)];
      if (v2c && snmp_client::IsExceptionSyntax(vb.get_syntax())) {
        // noSuchObject, noSuchInstance: what a v1 agent says with noSuchName.
        read.outcome = SnmpOutcome::kErrorStatus;
        continue;
      }
      (*read.lists)[0].push_back(RecordFromBinding(vb, read.call.syntax));
      read.result = 1;
    }
  }
}

namespace {

// The form of the index suffix of a record that no walk produced, from the
// table that encloses the element's OID: its number of index entries (0 for
// no table).
int SuffixIndexCount(const SnmpContext& context, const char* oidText) {
  if (context.schema == nullptr) return 0;
  OidArray oid;
  if (!ParseOid(oidText, &oid)) return 0;
  const ElementDefinition* table = context.schema->FindEnclosingTable(oid, kFirstWithOid);
  return table != nullptr ? table->IndexCount() : 0;
}

// The OID a marked record is written to, or the empty text when it does not
// fit the request buffer.
std::string SetTargetOid(const char* oidText, const ValueRecord& record, int indexCount,
                         size_t listNumber, size_t position) {
  std::string text = oidText;
  if (record.HasInstance()) {
    text += '.';
    text += OidText(record.instance);
  } else if (indexCount == 2) {
    text += '.' + std::to_string(listNumber) + '.' + std::to_string(position + 1);
  } else if (indexCount == 1) {
    text += '.' + std::to_string(position + 1);
  }
  if (text.size() > kMaxOidTextLength) return std::string();
  return text;
}

SnmpOutcome SetOne(const SnmpContext& context, const std::string& oid, const ValueRecord& record,
                   const CTarget& target, int32_t syntax, ExchangeTally* exchanges) {
  if (oid.empty()) return SnmpOutcome::kRefusedValue;
  Vb vb{Oid(oid)};
  if (!vb.valid() || !BindingFromRecord(record, syntax, &vb)) return SnmpOutcome::kRefusedValue;
  Pdu pdu;
  pdu += vb;
  snmp_client::ExchangeCounts counts;
  int status = context.session->set(pdu, target, &counts);
  exchanges->Add(counts, status == snmp_client::kSnmpSuccess ? &pdu : nullptr);
  if (status != snmp_client::kSnmpSuccess) return OutcomeOfStatus(status);
  if (pdu.get_error_status() != snmp_client::kErrorNoError) return SnmpOutcome::kErrorStatus;
  return SnmpOutcome::kSuccess;
}

}  // namespace

int32_t SnmpSet(const SnmpContext& context, const SnmpCall& call, const ValueLists* lists,
                SnmpOutcome* outcome, ExchangeTally* exchanges) {
  SnmpOutcome total = SnmpOutcome::kSuccess;
  ExchangeTally tally;
  std::optional<CTarget> target;  // made at the first record sent: the address parsed once
  int indexCount = -1;            // looked up at the first marked record; the same for all
  for (size_t k = 0; k < lists->size(); ++k) {
    const ValueList& list = (*lists)[k];
    for (size_t p = 0; p < list.size(); ++p) {
      const ValueRecord& record = list[p];
      if (record.modified == 0) continue;
      if (!FitsRequest(call.oidText)) {
        MergeOutcome(&total, SnmpOutcome::kRefusedValue);
        continue;
      }
      if (indexCount < 0) indexCount = SuffixIndexCount(context, call.oidText);
      if (!target) target = MakeTarget(call);
      std::string oid = SetTargetOid(call.oidText, record, indexCount, k + 1, p);
      MergeOutcome(&total, SetOne(context, oid, record, *target, call.syntax, &tally));
    }
  }
  Report(outcome, total);
  if (exchanges != nullptr) *exchanges = tally;
  return 1;
}

}  // namespace orvalink
