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
#include "snmp/read_memory.h"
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

namespace {

// The object a GetNext is asked on for a scalar whose Get was refused with
// the noSuchName of another: its OID without the trailing ".0", or the empty
// OID when it has none.
Oid ParentOfInstanceZero(const char* oidText) {
  const Oid oid(oidText);
  if (oid.len() < 2 || oid[oid.len() - 1] != 0) return Oid();
  return Oid(oid.data(), oid.len() - 1);
}

}  // namespace

void SnmpGetAll(const SnmpContext& context, std::span<SnmpRead> reads, ExchangeTally* total) {
  if (reads.empty()) return;
  const SnmpCall& device = reads[0].call;
  const CTarget target = MakeTarget(device);
  const bool v2c = SpeaksV2Pdus(device.version);
  ReadMemory* memory = ReadScope::Current();
  // How each read is asked: a Get of its object, or, once an SNMPv1 agent
  // refused a Get of several with the noSuchName of another, a GetNext on
  // the object without its ".0" (parents[i] not empty), whose reply carries
  // the value when it names exactly the object.
  std::vector<Oid> parents(reads.size());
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
    if (memory != nullptr && memory->Silent(device, false, Oid(read.call.oidText))) {
      read.outcome = SnmpOutcome::kNoAnswer;  // not asked again in the same read
      continue;
    }
    if (todo.back().size() == kMaxBindingsPerRequest) todo.emplace_back();
    todo.back().push_back(i);
  }
  auto byNext = [&](size_t i) { return parents[i].len() != 0; };
  // A read asked with a GetNext whose answer tells nothing goes back to a
  // Get of its own: what its own get would get.
  auto askAloneWithGet = [&](const Batch& batch) {
    for (size_t i : batch) parents[i] = Oid();
    AskEachAlone(batch, &todo);
  };
  // After a noSuchName for another binding: the reads still unknown, by
  // GetNext where they can be (SNMPv1, an OID ending in ".0"). Those the
  // read knows to lie past the end of the device's MIB are absent at once.
  auto askTheRest = [&](Batch rest) {
    Batch gets, nexts;
    for (size_t i : rest) {
      if (!byNext(i) && !v2c) parents[i] = ParentOfInstanceZero(reads[i].call.oidText);
      if (byNext(i) && memory != nullptr && memory->PastEnd(device, parents[i])) {
        reads[i].outcome = SnmpOutcome::kAbsent;
        continue;
      }
      (byNext(i) ? nexts : gets).push_back(i);
    }
    if (!gets.empty()) todo.push_front(std::move(gets));
    if (!nexts.empty()) todo.push_front(std::move(nexts));
  };

  while (!todo.empty()) {
    Batch batch = std::move(todo.front());
    todo.pop_front();
    if (batch.empty()) continue;
    const bool next = byNext(batch[0]);
    Pdu pdu;
    for (size_t i : batch) pdu += Vb(next ? parents[i] : Oid(reads[i].call.oidText));
    snmp_client::ExchangeCounts counts;
    const int status = next ? context.session->get_next(pdu, target, &counts)
                            : context.session->get(pdu, target, &counts);
    KeepStatus(context, status);
    CountRequest(counts, status == snmp_client::kSnmpSuccess ? &pdu : nullptr, reads, batch, total);
    const bool several = batch.size() > 1;
    if (status != snmp_client::kSnmpSuccess ||
        static_cast<size_t>(pdu.get_vb_count()) != batch.size()) {
      // No answer may mean one object the device never answers: only a
      // request of that binding alone tells.
      if (several) {
        AskEachAlone(batch, &todo);
      } else if (next) {
        askAloneWithGet(batch);
      } else {
        SnmpRead& read = reads[batch[0]];
        read.outcome = status != snmp_client::kSnmpSuccess
                           ? OutcomeOfStatus(status, counts)
                           : SnmpOutcome::kUnusableReply;  // a Response without a binding
        if (status == snmp_client::kSnmpTimeout && memory != nullptr) {
          memory->NoteSilent(device, false, Oid(read.call.oidText));
        }
      }
      continue;
    }
    const int error = pdu.get_error_status();
    if (error != snmp_client::kErrorNoError) {
      const int index = pdu.get_error_index();
      const bool noSuchName = error == snmp_client::kErrorNoSuchName;
      if (!several && (!next || noSuchName)) {
        // A GetNext answered noSuchName: nothing follows the object's
        // parent, so the object is absent too.
        reads[batch[0]].outcome = next ? SnmpOutcome::kAbsent : OutcomeOfErrorStatus(error);
      } else if (!several) {
        askAloneWithGet(batch);
      } else if (noSuchName && index >= 1 && static_cast<size_t>(index) <= batch.size()) {
        // RFC 1157 4.1.2: the first binding the agent has no object for.
        reads[batch[static_cast<size_t>(index) - 1]].outcome = SnmpOutcome::kAbsent;
        batch.erase(batch.begin() + (index - 1));
        askTheRest(std::move(batch));
      } else if (error == snmp_client::kErrorTooBig) {
        AskInHalves(batch, &todo);
      } else if (next) {
        askAloneWithGet(batch);
      } else {
        AskEachAlone(batch, &todo);  // genErr or an index that names no binding
      }
      continue;
    }
    for (size_t k = 0; k < batch.size(); ++k) {
      SnmpRead& read = reads[batch[k]];
      const Vb& vb = pdu[static_cast<int>(k)];
      const bool absent = next ? vb.get_oid().len() != parents[batch[k]].len() + 1 ||
                                     !vb.get_oid().starts_with(parents[batch[k]]) ||
                                     vb.get_oid()[parents[batch[k]].len()] != 0
                               : v2c && snmp_client::IsExceptionSyntax(vb.get_syntax());
      if (absent) {
        // Past the object, or noSuchObject, noSuchInstance: what a v1
        // agent says with noSuchName.
        read.outcome = SnmpOutcome::kAbsent;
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
  if (status != snmp_client::kSnmpSuccess) return OutcomeOfStatus(status, counts);
  // An SNMPv1 agent refuses a set of an object it has but will not write
  // with noSuchName too (RFC 1157 4.1.5): no sign that the object is absent.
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
