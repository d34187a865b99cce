// SnmpGet, SnmpWalk and SnmpSet over the SNMP client library.
#include "snmp/snmp_operations.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "schema/oid_array.h"
#include "schema/schema_table.h"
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

void Report(SnmpOutcome* outcome, SnmpOutcome value) {
  if (outcome != nullptr) *outcome = value;
}

void KeepStatus(const SnmpContext& context, int status) {
  if (context.lastStatus != nullptr) context.lastStatus->store(status);
}

SnmpOutcome OutcomeOfStatus(int status) {
  switch (status) {
    case snmp_client::kSnmpSuccess: return SnmpOutcome::kSuccess;
    case snmp_client::kSnmpTimeout: return SnmpOutcome::kNoAnswer;
    case snmp_client::kSnmpBadRequest: return SnmpOutcome::kRefusedValue;
    default: return SnmpOutcome::kTransportError;
  }
}

// The target of one call, SNMPv1 unless the call asks for SNMPv2c. The
// timeout goes to the target as the host gave it, but a negative one would
// wait for ever and counts as 0.
CTarget MakeTarget(const SnmpCall& call) {
  CTarget target(snmp_client::GenAddress(call.address != nullptr ? call.address : "",
                                         snmp_client::kAddressAuto));
  snmp_client::OctetStr communityText(call.community);
  target.set_readcommunity(communityText);
  target.set_writecommunity(communityText);
  target.set_timeout(call.timeout < 0 ? 0ul : static_cast<unsigned long>(call.timeout));
  target.set_retry(call.retries);
  target.set_version(call.version == kSnmpVersion2c ? snmp_client::version2c
                                                    : snmp_client::version1);
  return target;
}

// The request buffer holds kMaxOidTextLength characters: a longer OID is
// refused, never cut, since a cut one names another object.
bool FitsRequest(const char* oidText) {
  return oidText != nullptr && std::strlen(oidText) <= kMaxOidTextLength;
}

Pdu RequestFor(const Oid& oid) {
  Pdu pdu;
  pdu += Vb(oid);
  return pdu;
}

}  // namespace

int32_t SnmpGet(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                SnmpOutcome* outcome) {
  SnmpRead read{call, lists};
  SnmpGetAll(context, {&read, 1});
  Report(outcome, read.outcome);
  return read.result;
}

namespace {

// The reads one request carries, as indexes into the operation's reads.
using Batch = std::vector<size_t>;

// Queues batch's reads one per request, ahead of everything queued.
void AskEachAlone(const Batch& batch, std::deque<Batch>* todo) {
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) todo->push_front(Batch{*it});
}

// Queues batch's reads in two requests of half the bindings each, ahead of
// everything queued.
void AskInHalves(const Batch& batch, std::deque<Batch>* todo) {
  const auto middle = batch.begin() + static_cast<std::ptrdiff_t>(batch.size() / 2);
  todo->push_front(Batch(middle, batch.end()));
  todo->push_front(Batch(batch.begin(), middle));
}

}  // namespace

void SnmpGetAll(const SnmpContext& context, std::span<SnmpRead> reads) {
  if (reads.empty()) return;
  const CTarget target = MakeTarget(reads[0].call);
  const bool v2c = reads[0].call.version == kSnmpVersion2c;
  std::deque<Batch> todo(1);
  for (size_t i = 0; i < reads.size(); ++i) {
    SnmpRead& read = reads[i];
    read.result = 0;
    read.outcome = SnmpOutcome::kSuccess;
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
    const int status = context.session->get(pdu, target);
    KeepStatus(context, status);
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

// The sub-identifiers of oid below root. REQUIRES: root is a prefix of oid.
OidArray InstanceBelow(const Oid& root, const Oid& oid) {
  OidArray instance;
  for (size_t i = root.len(); i < oid.len(); ++i) instance.Append(oid[i]);
  return instance;
}

}  // namespace

int32_t SnmpWalk(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                 SnmpOutcome* outcome) {
  if (!FitsRequest(call.oidText)) {
    Report(outcome, SnmpOutcome::kRefusedValue);
    return 1;
  }
  CTarget target = MakeTarget(call);
  const Oid root(call.oidText);
  std::vector<ValueRecord> kept;
  Oid asked = root;
  int32_t result = 1;
  SnmpOutcome ended = SnmpOutcome::kSuccess;

  for (;;) {
    Pdu pdu = RequestFor(asked);
    int status = context.session->get_next(pdu, target);
    KeepStatus(context, status);
    if (status != snmp_client::kSnmpSuccess) {
      ended = OutcomeOfStatus(status);
      break;
    }
    if (pdu.get_error_status() != snmp_client::kErrorNoError) {
      // noSuchName is how an SNMPv1 agent says the walk went past its last
      // object: the usual end of a walk, not a failure.
      result = 0;
      if (pdu.get_error_status() != snmp_client::kErrorNoSuchName) {
        ended = SnmpOutcome::kErrorStatus;
      }
      break;
    }
    Vb vb;
    if (!pdu.get_vb(vb, 0)) {
      ended = SnmpOutcome::kTransportError;
      break;
    }
    const Oid& returned = vb.get_oid();
    if (snmp_client::IsExceptionSyntax(vb.get_syntax())) break;  // endOfMibView and the like
    // Below the root sub-identifier by sub-identifier: the column .2 does not
    // run on into the column .25.
    if (returned.len() <= root.len() || !returned.starts_with(root)) break;
    if (returned.compare(asked) <= 0) {
      ended = SnmpOutcome::kTransportError;  // the walk would never end
      break;
    }
    if (kept.size() >= kMaxWalkRecords) {
      ended = SnmpOutcome::kTransportError;  // a walk without end
      break;
    }
    ValueRecord record = RecordFromBinding(vb, call.syntax);
    record.instance = InstanceBelow(root, returned);
    kept.push_back(std::move(record));
    asked = returned;
  }

  for (ValueRecord& record : kept) (*lists)[0].push_back(std::move(record));
  Report(outcome, ended);
  return result;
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
                   const CTarget& target, int32_t syntax) {
  if (oid.empty()) return SnmpOutcome::kRefusedValue;
  Vb vb{Oid(oid)};
  if (!vb.valid() || !BindingFromRecord(record, syntax, &vb)) return SnmpOutcome::kRefusedValue;
  Pdu pdu;
  pdu += vb;
  int status = context.session->set(pdu, target);
  if (status != snmp_client::kSnmpSuccess) return OutcomeOfStatus(status);
  if (pdu.get_error_status() != snmp_client::kErrorNoError) return SnmpOutcome::kErrorStatus;
  return SnmpOutcome::kSuccess;
}

}  // namespace

int32_t SnmpSet(const SnmpContext& context, const SnmpCall& call, const ValueLists* lists,
                SnmpOutcome* outcome) {
  SnmpOutcome total = SnmpOutcome::kSuccess;
  int indexCount = -1;  // looked up at the first marked record; the same for all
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
      CTarget target = MakeTarget(call);
      std::string oid = SetTargetOid(call.oidText, record, indexCount, k + 1, p);
      MergeOutcome(&total, SetOne(context, oid, record, target, call.syntax));
    }
  }
  Report(outcome, total);
  return 1;
}

}  // namespace orvalink
