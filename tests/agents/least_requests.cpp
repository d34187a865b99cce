// The least requests of a whole read; see least_requests.h.
#include "agents/least_requests.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <utility>

#include "agents/child_process.h"
#include "agents/recordings.h"
#include "agents/temp_dir.h"
#include "host/element_info.h"
#include "host/element_walk.h"
#include "platform/com_ptr.h"

namespace agents {

namespace {

using platform::ComPtr;

// What one reply of a read in lockstep holds at most (the provider's
// kMaxBindingsPerRequest).
constexpr size_t kMaxBindings = 64;

std::string OidOf(IDSE_ELEMENT* element) {
  std::optional<host::ElementInfo> info = host::InfoOf(element);
  return info ? info->oid : std::string();
}

void Cover(IDSE_ELEMENT* element, Coverage* coverage, std::vector<std::string>* scalars);

// A composite's children: its scalars make one group, read before the
// groups of the composites and tables below it, in child order (a lone
// scalar reads in its turn).
void CoverChildren(const std::vector<ComPtr<IDSE_ELEMENT>>& children, Coverage* coverage) {
  auto isScalar = [](const ComPtr<IDSE_ELEMENT>& child) {
    return host::TypeOf(child.get()).value_or(DSE_SCALAR) == DSE_SCALAR;
  };
  std::vector<std::string> scalars;
  const bool grouped = std::count_if(children.begin(), children.end(), isScalar) > 1;
  if (grouped) {
    for (const ComPtr<IDSE_ELEMENT>& child : children) {
      if (isScalar(child)) Cover(child.get(), coverage, &scalars);
    }
    coverage->groups.push_back({false, scalars});
  }
  for (const ComPtr<IDSE_ELEMENT>& child : children) {
    if (grouped && isScalar(child)) continue;
    Cover(child.get(), coverage, &scalars);
    if (!grouped && isScalar(child)) coverage->groups.push_back({false, scalars});
  }
  if (!scalars.empty()) coverage->composites.push_back(std::move(scalars));
}

void CoverTable(IDSE_ELEMENT* table, Coverage* coverage) {
  std::vector<std::string> columns;
  ComPtr<IDSE_EP_ITERATOR> rows = host::IteratorOf(table);
  std::vector<ComPtr<IDSE_ELEMENT>> row = host::AllElements(rows.get());
  if (rows) rows->Reset();
  if (!row.empty() && host::TypeOf(row.front().get()) == DSE_SCALAR) {
    columns.push_back(OidOf(row.front().get()));
  } else if (!row.empty() && host::TypeOf(row.front().get()) == DSE_COMPOSITE) {
    for (const ComPtr<IDSE_ELEMENT>& column :
         host::AllElements(host::IteratorOf(row.front().get()).get())) {
      if (host::TypeOf(column.get()) == DSE_SCALAR) columns.push_back(OidOf(column.get()));
    }
  }
  coverage->groups.push_back({true, columns});
  coverage->tables.push_back(std::move(columns));
}

// A composite's scalars make one group; each composite and table below it
// a group of its own.
void CoverComposite(IDSE_ELEMENT* composite, Coverage* coverage) {
  CoverChildren(host::AllElements(host::IteratorOf(composite).get()), coverage);
}

void Cover(IDSE_ELEMENT* element, Coverage* coverage, std::vector<std::string>* scalars) {
  switch (host::TypeOf(element).value_or(DSE_SCALAR)) {
    case DSE_SCALAR: scalars->push_back(OidOf(element) + ".0"); break;
    case DSE_COMPOSITE: CoverComposite(element, coverage); break;
    case DSE_COLLECTION: CoverTable(element, coverage); break;
  }
}

size_t Requests(size_t bindings) { return (bindings + kMaxBindings - 1) / kMaxBindings; }

// An SNMPv1 agent serving objects (in OID order), as a reader in lockstep
// meets it: what a GetNext from an OID answers, and where the reader knows
// the MIB to end.
class LockstepReader {
 public:
  explicit LockstepReader(const std::vector<snmp_client::Oid>& objects) : objects_(objects) {}

  int requests() const { return requests_; }

  // One GetRequest for the scalars (per 64); after a noSuchName, the
  // scalars still unknown in one GetNextRequest on their OIDs without ".0",
  // and one more for each that has nothing after it.
  void ReadScalars(const std::vector<std::string>& scalars) {
    for (size_t first = 0; first < scalars.size(); first += kMaxBindings) {
      std::vector<snmp_client::Oid> batch;
      for (size_t i = first; i < std::min(scalars.size(), first + kMaxBindings); ++i) {
        batch.emplace_back(scalars[i]);
      }
      ++requests_;
      auto missing = std::find_if(batch.begin(), batch.end(), [&](const snmp_client::Oid& oid) {
        return !std::binary_search(objects_.begin(), objects_.end(), oid);
      });
      if (missing == batch.end()) continue;
      batch.erase(missing);
      std::vector<snmp_client::Oid> parents;
      for (const snmp_client::Oid& oid : batch) {
        snmp_client::Oid parent(oid.data(), oid.len() - 1);
        if (!PastEnd(parent)) parents.push_back(parent);
      }
      while (!parents.empty()) {
        ++requests_;
        auto last = std::find_if(parents.begin(), parents.end(),
                                 [&](const snmp_client::Oid& oid) { return Next(oid) == nullptr; });
        if (last == parents.end()) break;
        parents.erase(last);
      }
    }
  }

  // The columns in lockstep: one GetNextRequest per step for the columns
  // still walked; a noSuchName ends its column and, when a column further
  // on is also answered noSuchName asked alone, every column at or past it.
  void ReadTable(const std::vector<std::string>& columns) {
    struct Column {
      snmp_client::Oid root, asked;
      bool open = true;
    };
    std::vector<Column> walks;
    for (const std::string& text : columns) walks.push_back({text, text});
    auto take = [&](Column& walk) {
      const snmp_client::Oid* next = Next(walk.asked);
      if (next != nullptr && next->len() > walk.root.len() && next->starts_with(walk.root)) {
        walk.asked = *next;
      } else {
        walk.open = false;
      }
    };
    for (;;) {
      std::vector<Column*> batch;
      for (Column& walk : walks) {
        if (walk.open && PastEnd(walk.asked)) walk.open = false;
        if (walk.open) batch.push_back(&walk);
      }
      if (batch.empty()) return;
      ++requests_;
      auto refused = std::find_if(batch.begin(), batch.end(),
                                  [&](Column* walk) { return Next(walk->asked) == nullptr; });
      if (refused == batch.end()) {
        for (Column* walk : batch) take(*walk);
        continue;
      }
      (*refused)->open = false;
      const snmp_client::Oid end = (*refused)->asked;
      batch.erase(refused);
      auto furthest = std::max_element(batch.begin(), batch.end(), [](Column* a, Column* b) {
        return a->asked.compare(b->asked) < 0;
      });
      if (furthest == batch.end() || (*furthest)->asked.compare(end) < 0) continue;
      ++requests_;
      if (Next((*furthest)->asked) != nullptr) {
        take(**furthest);
        continue;
      }
      (*furthest)->open = false;
      if (!end_ || end.compare(*end_) < 0) end_ = end;
    }
  }

 private:
  const snmp_client::Oid* Next(const snmp_client::Oid& oid) const {
    auto next = std::upper_bound(objects_.begin(), objects_.end(), oid);
    return next != objects_.end() ? &*next : nullptr;
  }
  bool PastEnd(const snmp_client::Oid& oid) const { return end_ && end_->compare(oid) <= 0; }

  const std::vector<snmp_client::Oid>& objects_;
  std::optional<snmp_client::Oid> end_;
  int requests_ = 0;
};

}  // namespace

Coverage CoverageOf(IDSE_EP_ITERATOR* schema) {
  Coverage coverage;
  const std::vector<ComPtr<IDSE_ELEMENT>> children = host::AllElements(schema);
  for (const ComPtr<IDSE_ELEMENT>& child : children)
    coverage.subtrees.push_back(OidOf(child.get()));
  CoverChildren(children, &coverage);
  if (schema != nullptr) schema->Reset();
  return coverage;
}

Objects ObjectsOfRecording(const std::string& path) {
  Objects objects;
  for (const auto& [oid, recorded] : agents::ReadRecording(path)) {
    objects[snmp_client::Oid(oid)] = recorded.tag == "70";
  }
  return objects;
}

Objects ObjectsOfAgent(const std::string& address, const std::string& community) {
  Objects objects;
  // Run where the agents run (through the agent launcher under Wine), its
  // arguments as they are: no shell sees the community or the address.
  agents::TempDir dir("snmpbulkwalk");
  const std::string output = dir.path() + "/walk.txt";
  agents::ChildProcess walk;
  int status = 0;
  if (!walk.Start(
          {"snmpbulkwalk", "-v2c", "-Cr50", "-c", community, "-On", "-m", "", address, ".1"}, {},
          agents::AgentPath(output)) ||
      !walk.WaitForExit(std::chrono::seconds(120), &status)) {
    return objects;
  }
  std::istringstream listing(agents::ReadTextFile(output));
  for (std::string text; std::getline(listing, text);) {
    while (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t equals = text.find(" = ");
    // A line that goes on with a value of several lines names no OID.
    if (text.empty() || text[0] != '.' || equals == std::string::npos) continue;
    if (text.find("No more variables", equals) != std::string::npos) continue;
    objects[snmp_client::Oid(text.substr(1, equals - 1))] =
        text.compare(equals + 3, 10, "Counter64:") == 0;
  }
  return objects;
}

LeastRequests Least(const Coverage& coverage, const Objects& objects) {
  std::vector<snmp_client::Oid> all, v1;  // in OID order; v1 without Counter64
  for (const auto& [oid, counter64] : objects) {
    all.push_back(oid);
    if (!counter64) v1.push_back(oid);
  }
  LeastRequests least;
  LockstepReader reader(v1);
  for (const CoveredGroup& group : coverage.groups) {
    if (group.table) {
      reader.ReadTable(group.oids);
      size_t bindings = 0;
      for (const std::string& column : group.oids) {
        auto first = std::upper_bound(all.begin(), all.end(), snmp_client::Oid(column));
        auto end = first;
        while (end != all.end() && end->starts_with(snmp_client::Oid(column))) ++end;
        bindings += static_cast<size_t>(end - first) + 1;
      }
      least.getBulk += static_cast<int>(std::max<size_t>(1, Requests(bindings)));
    } else {
      reader.ReadScalars(group.oids);
      least.getBulk += static_cast<int>(Requests(group.oids.size()));
    }
  }
  least.lockstepV1 = reader.requests();
  return least;
}

}  // namespace agents
