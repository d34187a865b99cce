// SnmpWalk and SnmpWalkAll: walks of table columns, alone or several in
// lockstep in one chain of requests. Each column's walk keeps its own state
// (ColumnWalk) and applies the rules of a lone walk to every answer it is
// handed, so that where the requests carry several columns each column still
// receives exactly what its own chain of requests would.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schema/oid_array.h"
#include "snmp/exchange_support.h"
#include "snmp/read_memory.h"
#include "snmp/snmp_operations.h"
#include "snmp/value_conversion.h"
#include "snmp_client/oid.h"
#include "snmp_client/pdu.h"
#include "snmp_client/snmp.h"
#include "snmp_client/status.h"
#include "snmp_client/syntax.h"
#include "snmp_client/vb.h"

namespace orvalink {

namespace {

using snmp_client::Oid;
using snmp_client::Pdu;
using snmp_client::Vb;

// The sub-identifiers of oid below root. REQUIRES: root is a prefix of oid.
OidArray InstanceBelow(const Oid& root, const Oid& oid) {
  OidArray instance;
  for (size_t i = root.len(); i < oid.len(); ++i) instance.Append(oid[i]);
  return instance;
}

// The walk of one column: the OID to ask next, the records kept so far, and
// how the walk ended once it has.
class ColumnWalk {
 public:
  explicit ColumnWalk(SnmpRead* read) : read_(read), root_(read->call.oidText), asked_(root_) {}

  bool open() const { return open_; }
  const Oid& asked() const { return asked_; }
  // The most GetBulk rounds a request may ask for this column.
  size_t rounds() const { return rounds_; }
  // From now on one round per request: a reply that ran on past the column
  // may have met an object the device never answers.
  void OneRoundOnly() { rounds_ = 1; }

  // The walk's next answer: its record is kept, or the walk ends where a
  // lone walk ends. REQUIRES: open().
  void Take(const Vb& vb) {
    const Oid& returned = vb.get_oid();
    if (snmp_client::IsExceptionSyntax(vb.get_syntax())) return End(SnmpOutcome::kSuccess, 1);
    // Below the root sub-identifier by sub-identifier: the column .2 does not
    // run on into the column .25.
    if (returned.len() <= root_.len() || !returned.starts_with(root_)) {
      return End(SnmpOutcome::kSuccess, 1);
    }
    if (returned.compare(asked_) <= 0) return End(SnmpOutcome::kUnusableReply, 1);  // endless
    if (kept_.size() >= kMaxWalkRecords) return End(SnmpOutcome::kUnusableReply, 1);
    ValueRecord record = RecordFromBinding(vb, read_->call.syntax);
    record.instance = InstanceBelow(root_, returned);
    kept_.push_back(std::move(record));
    asked_ = returned;
  }

  // Ends the walk: the read's outcome and result.
  void End(SnmpOutcome outcome, int32_t result) {
    open_ = false;
    read_->outcome = outcome;
    read_->result = result;
  }

  // Appends the kept records to list 1 of the read's lists, in walk order;
  // the table's rows and groups are decided once every column is in
  // (snmp/table_rows.h).
  void Finish() {
    for (ValueRecord& record : kept_) (*read_->lists)[0].push_back(std::move(record));
    kept_.clear();
  }

 private:
  SnmpRead* read_;
  Oid root_;
  Oid asked_;
  std::vector<ValueRecord> kept_;
  bool open_ = true;
  size_t rounds_ = kMaxBindingsPerRequest;
};

// The indexes of the walks still open, in batches of at most |most|.
BatchQueue OpenWalks(const std::vector<ColumnWalk>& walks, size_t most) {
  BatchQueue batches;
  for (size_t i = 0; i < walks.size(); ++i) {
    if (!walks[i].open()) continue;
    if (batches.empty() || batches.back().size() == most) batches.emplace_back();
    batches.back().push_back(i);
  }
  return batches;
}

}  // namespace

int32_t SnmpWalk(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                 SnmpOutcome* outcome, ExchangeTally* exchanges) {
  return ReadOne(SnmpWalkAll, context, call, lists, outcome, exchanges);
}

void SnmpWalkAll(const SnmpContext& context, std::span<SnmpRead> reads, ExchangeTally* total) {
  if (reads.empty()) return;
  const SnmpCall& device = reads[0].call;
  const snmp_client::CTarget target = MakeTarget(device);
  // Each binding is tried as often as the call says, and no more: one
  // asked alone because a request of several that carried it got no answer
  // has had that request's tries already, and is tried only for what is
  // left (once at least). Once the device has left a request unanswered in
  // this read, a request of several is tried once: its bindings get their
  // other tries alone.
  // A host may give any retries, INT_MAX among them: counted without
  // overflow, the tries stay within an int.
  const int tries =
      static_cast<int>(std::min<int64_t>(int64_t{std::max(0, device.retries)} + 1, INT32_MAX));
  auto targetFor = [&](int triesLeft) {
    snmp_client::CTarget to = target;
    to.set_retry(std::max(1, triesLeft) - 1);
    return to;
  };
  const bool v2c = SpeaksV2Pdus(device.version);
  ReadMemory* memory = ReadScope::Current();
  std::vector<ColumnWalk> walks;
  walks.reserve(reads.size());
  for (SnmpRead& read : reads) {
    walks.emplace_back(&read);
    read.outcome = SnmpOutcome::kSuccess;
    read.result = 1;
    read.exchanges = ExchangeTally();
    if (!FitsRequest(read.call.oidText)) walks.back().End(SnmpOutcome::kRefusedValue, 1);
  }
  // The tries each walk has had in a request of several that got no
  // answer, and for a walk asked alone after a
  // noSuchName of another (SNMPv1), the OID past which the device's MIB
  // ends if this request too is answered noSuchName.
  std::vector<int> spent(walks.size(), 0);
  std::vector<std::optional<Oid>> confirming(walks.size());

  // Ends the walks whose next answer the read already knows: past the end
  // of the device's MIB (what the noSuchName or endOfMibView there gives),
  // or an object the device left unanswered. Keeps the others in batch.
  auto settleKnown = [&](Batch* batch) {
    std::erase_if(*batch, [&](size_t i) {
      ColumnWalk& walk = walks[i];
      if (!walk.open()) return true;
      if (memory == nullptr) return false;
      if (memory->PastEnd(device, walk.asked())) {
        walk.End(SnmpOutcome::kSuccess, v2c ? 1 : 0);
        return true;
      }
      if (memory->Silent(device, true, walk.asked())) {
        walk.End(SnmpOutcome::kNoAnswer, 1);
        return true;
      }
      return false;
    });
  };
  // The MIB ends after end: every walk at or past it ends there too.
  auto endOfMib = [&](const Oid& end) {
    if (memory != nullptr) memory->NoteEnd(device, end);
    for (ColumnWalk& walk : walks) {
      if (walk.open() && walk.asked().compare(end) >= 0) walk.End(SnmpOutcome::kSuccess, 0);
    }
  };

  // What a tooBig taught: the most bindings, and for GetBulk repetitions, a
  // request may carry.
  size_t most = kMaxBindingsPerRequest;
  size_t repetitions = kMaxBindingsPerRequest;
  for (BatchQueue todo = OpenWalks(walks, most); !todo.empty(); todo = OpenWalks(walks, most)) {
    while (!todo.empty()) {
      Batch batch = std::move(todo.front());
      todo.pop_front();
      settleKnown(&batch);
      if (batch.empty()) continue;
      Pdu pdu;
      for (size_t i : batch) pdu += Vb(walks[i].asked());
      const bool several = batch.size() > 1;
      const bool quiet = memory != nullptr && memory->WentSilent(device);
      const int triesLeft = several ? (quiet ? 1 : tries) : tries - spent[batch[0]];
      const std::optional<Oid> endIfRefused =
          several ? std::nullopt : std::exchange(confirming[batch[0]], std::nullopt);
      for (size_t i : batch) spent[i] = 0;
      // Rounds of GetBulk that keep a reply within kMaxBindingsPerRequest.
      size_t rounds = std::min(repetitions, kMaxBindingsPerRequest / batch.size());
      for (size_t i : batch) rounds = std::min(rounds, walks[i].rounds());
      rounds = std::max<size_t>(1, rounds);
      const snmp_client::CTarget to = targetFor(triesLeft);
      snmp_client::ExchangeCounts counts;
      const int status =
          v2c ? context.session->get_bulk(pdu, to, 0, static_cast<int>(rounds), &counts)
              : context.session->get_next(pdu, to, &counts);
      KeepStatus(context, status);
      CountRequest(counts, status == snmp_client::kSnmpSuccess ? &pdu : nullptr, reads, batch,
                   total);
      const auto count = static_cast<size_t>(pdu.get_vb_count());
      const int error = status == snmp_client::kSnmpSuccess ? pdu.get_error_status() : 0;
      if (status != snmp_client::kSnmpSuccess ||
          (error == snmp_client::kErrorNoError &&
           (count == 0 || (!v2c && count != batch.size())))) {
        // No answer may mean one object the device never answers: only a
        // request of that column alone, asking for the next object only,
        // tells. A GetBulk of several rounds may have run on into it past
        // the rows its columns still need, so they go one round at a time
        // from then on.
        const bool timedOut = status == snmp_client::kSnmpTimeout;
        const bool severalRounds = v2c && rounds > 1 && timedOut;
        if (severalRounds) {
          for (size_t i : batch) walks[i].OneRoundOnly();
        }
        if (several) {
          for (size_t i : batch) spent[i] = timedOut ? triesLeft : 0;
          if (timedOut && memory != nullptr) memory->NoteWentSilent(device);
          AskEachAlone(batch, &todo);
        } else if (severalRounds) {
          todo.push_front(std::move(batch));
        } else {
          ColumnWalk& walk = walks[batch[0]];
          if (timedOut && memory != nullptr) memory->NoteSilent(device, true, walk.asked());
          walk.End(status != snmp_client::kSnmpSuccess ? OutcomeOfStatus(status, counts)
                                                       : SnmpOutcome::kUnusableReply,
                   1);
        }
        continue;
      }
      if (error != snmp_client::kErrorNoError) {
        const int index = pdu.get_error_index();
        if (error == snmp_client::kErrorTooBig && v2c && rounds > 1) {
          repetitions = rounds / 2;
          todo.push_front(std::move(batch));
        } else if (error == snmp_client::kErrorTooBig && several) {
          most = (batch.size() + 1) / 2;
          AskInHalves(batch, &todo);
        } else if (!several) {
          // noSuchName is how an SNMPv1 agent says the walk went past its
          // last object: the usual end of a walk, not a failure.
          const bool noSuchName = error == snmp_client::kErrorNoSuchName;
          walks[batch[0]].End(noSuchName ? SnmpOutcome::kSuccess : SnmpOutcome::kErrorStatus, 0);
          if (noSuchName && endIfRefused) endOfMib(*endIfRefused);
        } else if (error == snmp_client::kErrorNoSuchName && index >= 1 &&
                   static_cast<size_t>(index) <= batch.size()) {
          ColumnWalk& refused = walks[batch[static_cast<size_t>(index) - 1]];
          const Oid end = refused.asked();
          refused.End(SnmpOutcome::kSuccess, 0);
          batch.erase(batch.begin() + (index - 1));
          todo.push_front(batch);
          // Past the end of the MIB, or an object the agent cannot give
          // in the middle of it? The column furthest on, asked alone, tells:
          // a noSuchName there too ends every column at or past this one.
          const auto furthest = std::max_element(
              batch.begin(), batch.end(),
              [&](size_t a, size_t b) { return walks[a].asked().compare(walks[b].asked()) < 0; });
          if (!v2c && walks[*furthest].asked().compare(end) >= 0) {
            confirming[*furthest] = end;
            todo.push_front(Batch{*furthest});
          }
        } else {
          AskEachAlone(batch, &todo);  // genErr or an index that names no binding
        }
        continue;
      }
      // Round after round, one binding per column (RFC 3416 4.2.3); a
      // column's answers after the end of its walk are dropped. An
      // endOfMibView tells where the device's MIB ends.
      for (size_t k = 0; k < count; ++k) {
        ColumnWalk& walk = walks[batch[k % batch.size()]];
        if (!walk.open()) continue;
        const Vb& vb = pdu[static_cast<int>(k)];
        if (memory != nullptr && vb.get_syntax() == snmp_client::kSyntaxEndOfMibView) {
          memory->NoteEnd(device, walk.asked());
        }
        walk.Take(vb);
      }
    }
  }
  for (ColumnWalk& walk : walks) walk.Finish();
}

}  // namespace orvalink
