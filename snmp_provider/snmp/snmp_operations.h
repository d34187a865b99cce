// The SNMP operations of the provider: SnmpGet reads one instance into value
// list 1, SnmpGetAll reads several at once, SnmpWalk reads a table column
// into value list 1, SnmpSet writes every record the host marked.
// They talk SNMPv1, or SNMPv2c when the call asks for it, through the
// engine's one session; the engine (engine/provider_engine.h) offers them as
// its members, the worker runs them for queued requests.
//
// Each is given the call (snmp_call.h: OID, address, community, timeout,
// retries, version, syntax) and the value lists. Each runs to the end on the caller's
// thread and blocks it for the whole exchange: each try waits the call's
// timeout in hundredths of a second, and a request is sent again up to its
// retries times. No lock is taken: exchanges of several threads through
// one session overlap (snmp_client/snmp.h), the lists are the caller's. Failures are not errors of
// the call: the result says whether something was read, the optional
// outcome says how the exchanges ended, and the optional tally what they saw
// on the wire (exchange_tally.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "snmp/exchange_tally.h"
#include "snmp/snmp_call.h"
#include "snmp/snmp_outcome.h"
#include "snmp/value_list.h"

namespace snmp_client {
class Snmp;
}

namespace orvalink {

class SchemaTable;

// What the operations share: the session they talk through and where they
// leave the library's status. None of it is owned.
struct SnmpContext {
  snmp_client::Snmp* session = nullptr;        // REQUIRES: non-null
  std::atomic<int32_t>* lastStatus = nullptr;  // may be null: not kept
  const SchemaTable* schema = nullptr;         // may be null: no cell has an index suffix
};

// Reads call.oidText (dotted decimal) with one GetRequest and appends the
// value to list 1 of *lists. Returns 1 when a value was appended, 0 otherwise (no
// answer, an error status such as noSuchName, an SNMPv2c noSuchObject or
// noSuchInstance, an unusable address, an OID longer than
// kMaxOidTextLength, which is refused and never sent). The library's status
// becomes the last status. *outcome and *exchanges, when given, are set.
int32_t SnmpGet(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                SnmpOutcome* outcome = nullptr, ExchangeTally* exchanges = nullptr);

// One element's part in an operation that reads several elements of one
// device at once: what it asks, where its records go, and how its read
// ended. The lists are not owned.
struct SnmpRead {
  SnmpCall call;
  ValueLists* lists = nullptr;
  // Set by the operation: what the element's own operation would report and
  // return.
  SnmpOutcome outcome = SnmpOutcome::kSuccess;
  int32_t result = 0;
  // The requests that carried this element's bindings and their replies.
  ExchangeTally exchanges{};
};

// The most bindings one request of an operation on several elements carries.
inline constexpr size_t kMaxBindingsPerRequest = 64;

// Reads every read's call.oidText as SnmpGet would read it alone, with
// GetRequests that carry several bindings, and sets each read's lists,
// outcome and result as SnmpGet would. A noSuchName names the binding whose
// own get fails there: that read gets kErrorStatus and the others are asked
// again; tooBig halves the request; any other error status, an error index
// that names no binding, no answer or any other failure of a request of
// several bindings asks each of them alone, and only a one-binding request
// gives its read that ending. So each read gets exactly what its own get
// would get; only the number of requests differs. The address is parsed
// once. *total, when given, receives the tally of the operation as a
// whole, each request counted once. REQUIRES: every call names the device of
// reads[0] (address, community, timeout, retries and version).
void SnmpGetAll(const SnmpContext& context, std::span<SnmpRead> reads,
                ExchangeTally* total = nullptr);

// The most records one walk keeps: far more rows than any printer table
// holds.
inline constexpr size_t kMaxWalkRecords = 10000;

// Walks the column call.oidText with GetNextRequests (SNMPv1), or with
// GetBulkRequests (SNMPv2c), and appends the values to list 1 of *lists
// (which the caller has cleared) in walk order, each record with its
// instance; how they line up into a table's rows and groups is decided once
// every column is in (snmp/table_rows.h). The walk ends at the first reply
// that is not below the root sub-identifier by sub-identifier, that does
// not increase, at an SNMPv2c exception (endOfMibView), at an error status,
// at a failed exchange, or once
// kMaxWalkRecords records are kept (outcome kTransportError, as for an OID
// that does not increase): a device that hands out ever larger instances
// would otherwise hold the read and grow the lists until memory runs out.
// The records gathered before the end are appended in every case, and only
// then. Returns 0 when the walk ended on an error status (also the
// noSuchName that ends an SNMPv1 walk, whose outcome is kSuccess), else 1.
int32_t SnmpWalk(const SnmpContext& context, const SnmpCall& call, ValueLists* lists,
                 SnmpOutcome* outcome = nullptr, ExchangeTally* exchanges = nullptr);

// Walks every read's column as SnmpWalk would walk it alone, in lockstep:
// one chain of requests carries one binding for each column still being
// walked (a GetBulkRequest for SNMPv2c, with as many repetitions as keep a
// reply within kMaxBindingsPerRequest bindings), and a column leaves the
// chain where its own walk would end, so that it receives exactly the
// records, in the order, that its own walk would receive. A noSuchName
// names the column whose walk ends there, and the request goes again
// without it; tooBig halves the request (for SNMPv2c first the
// repetitions), and the smaller size holds for the rest of the walk; any
// other error status, an error index that names no binding, no answer or
// any other failure of a request of several bindings asks each column
// alone, and only a one-binding request ends its column with that failure.
// The columns of a GetBulkRequest of several rounds that gets no answer ask
// one round at a time from then on, since its later rounds may have met an
// object the device never answers (a request of one column is asked again
// for one round): only a request for one column's next object alone ends it
// with no answer.
// Each read's lists, outcome and result are then those of SnmpWalk. The
// address is parsed once; *total as for SnmpGetAll. REQUIRES: every call
// names the device of reads[0] (address, community, timeout, retries and
// version).
void SnmpWalkAll(const SnmpContext& context, std::span<SnmpRead> reads,
                 ExchangeTally* total = nullptr);

// Sends one SetRequest for each record of *lists whose modified byte is set,
// list 1 to 5, each in position order; no request carries two values. A
// record of a table's row (a walk read it, or a host put it on a row) goes to
// call.oidText followed by its own instance. Any other record goes to
// call.oidText itself, or, inside a table of the schema (FindEnclosingTable
// of it) with one index ".p+1", with two indexes ".k.p+1" (k the list
// number, p the position). An OID longer than kMaxOidTextLength or a refused
// value is not sent; the other records still are. The lists are not changed
// and the last status is not touched. Returns 1; *outcome, when given, is
// that of the first record that failed, and *exchanges, when given, the
// tally of every request.
int32_t SnmpSet(const SnmpContext& context, const SnmpCall& call, const ValueLists* lists,
                SnmpOutcome* outcome = nullptr, ExchangeTally* exchanges = nullptr);

}  // namespace orvalink
