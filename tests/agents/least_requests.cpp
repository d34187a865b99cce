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
  coverage->tables.push_back(std::move(columns));
}

// A composite's scalars make one group; each composite and table below it
// a group of its own.
void CoverComposite(IDSE_ELEMENT* composite, Coverage* coverage) {
  std::vector<std::string> scalars;
  for (const ComPtr<IDSE_ELEMENT>& child : host::AllElements(host::IteratorOf(composite).get())) {
    Cover(child.get(), coverage, &scalars);
  }
  if (!scalars.empty()) coverage->composites.push_back(std::move(scalars));
}

void Cover(IDSE_ELEMENT* element, Coverage* coverage, std::vector<std::string>* scalars) {
  switch (host::TypeOf(element).value_or(DSE_SCALAR)) {
    case DSE_SCALAR: scalars->push_back(OidOf(element) + ".0"); break;
    case DSE_COMPOSITE: CoverComposite(element, coverage); break;
    case DSE_COLLECTION: CoverTable(element, coverage); break;
  }
}

size_t Requests(size_t bindings) { return (bindings + kMaxBindings - 1) / kMaxBindings; }

// The instances below column among objects, and whether the column ends at
// the end of them.
std::pair<size_t, bool> Rows(const std::vector<snmp_client::Oid>& objects,
                             const snmp_client::Oid& column) {
  auto first = std::upper_bound(objects.begin(), objects.end(), column);
  auto end = first;
  while (end != objects.end() && end->starts_with(column)) ++end;
  return {static_cast<size_t>(end - first), end == objects.end()};
}

}  // namespace

Coverage CoverageOf(IDSE_EP_ITERATOR* schema) {
  Coverage coverage;
  std::vector<std::string> scalars;
  for (const ComPtr<IDSE_ELEMENT>& child : host::AllElements(schema)) {
    coverage.subtrees.push_back(OidOf(child.get()));
    Cover(child.get(), &coverage, &scalars);
  }
  if (schema != nullptr) schema->Reset();
  if (!scalars.empty()) coverage.composites.push_back(std::move(scalars));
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
  for (const std::vector<std::string>& scalars : coverage.composites) {
    size_t missing = 0;
    for (const std::string& scalar : scalars) {
      missing += std::binary_search(v1.begin(), v1.end(), snmp_client::Oid(scalar)) ? 0 : 1;
    }
    const auto gets = static_cast<int>(Requests(scalars.size()));
    // Each noSuchName sends the rest again; after the last scalar's none.
    least.lockstepV1 += gets + static_cast<int>(missing) - (missing == scalars.size() ? 1 : 0);
    least.getBulk += gets;
  }
  for (const std::vector<std::string>& columns : coverage.tables) {
    size_t longest = 0, endsTheMib = 0, bindings = 0;
    for (const std::string& text : columns) {
      const snmp_client::Oid column(text);
      auto [rows, atEnd] = Rows(v1, column);
      longest = std::max(longest, rows);
      endsTheMib += atEnd ? 1 : 0;
      bindings += Rows(all, column).first + 1;
    }
    least.lockstepV1 += static_cast<int>(longest + 1 + endsTheMib);
    least.getBulk += static_cast<int>(std::max<size_t>(1, Requests(bindings)));
  }
  return least;
}

}  // namespace agents
