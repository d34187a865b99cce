// Operations that read several elements of one device with shared requests,
// against the fault agent answering from a small MIB with chosen faults:
// each element must end with exactly what its own operation gives it, only
// the number of requests may differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "agents/fault_mib.h"
#include "engine_fixture.h"
#include "schema/element_definition.h"
#include "schema/oid_array.h"
#include "snmp/snmp_operations.h"

namespace engine_test {
namespace {

using orvalink::SnmpCall;
using orvalink::SnmpOutcome;
using orvalink::SnmpRead;
using orvalink::ValueLists;

const std::string kBase = "1.3.6.1.4.1.99997.1.";

// The fault agent answers at once or not at all; the wait leaves room for a
// machine loaded with tests running side by side, since a late answer would
// count as a silence and change the requests.
constexpr int32_t kQuickTimeout = 50;

// The values a list of reads ended with, as text: "7", "-" for nothing.
std::vector<std::string> Values(const std::vector<ValueLists>& lists) {
  std::vector<std::string> out;
  for (const ValueLists& l : lists) {
    out.push_back(l[0].empty() ? "-" : std::to_string(V_I4(&l[0][0].value)));
  }
  return out;
}

TEST(SharedGetTest, EachScalarGetsWhatItsOwnGetGets) {
  struct Case {
    const char* name;
    int32_t version;
    std::vector<int> missing;  // of the objects 1 to 4
    std::vector<int> silent;
    size_t maxBindings;
    int requests;  // of the shared read
  } cases[] = {
      {"one request for all", orvalink::kSnmpVersion1, {}, {}, 64, 1},
      {"noSuchName names the second", orvalink::kSnmpVersion1, {2}, {}, 64, 2},
      // The others by one GetNext on their OIDs without ".0": the reply to
      // 3 names 4.0, so 3 is absent.
      {"two missing, then one GetNext", orvalink::kSnmpVersion1, {1, 3}, {}, 64, 2},
      // Nothing follows 4: its GetNext is refused too, and 2 and 3 go again.
      {"the last one missing as well", orvalink::kSnmpVersion1, {1, 4}, {}, 64, 3},
      {"tooBig halves the request", orvalink::kSnmpVersion1, {}, {}, 2, 3},
      {"tooBig, then noSuchName", orvalink::kSnmpVersion1, {3}, {}, 3, 4},
      // The timed out request, then each object alone.
      {"one object never answered", orvalink::kSnmpVersion1, {}, {3}, 64, 5},
      {"v2c exceptions need no resend", orvalink::kSnmpVersion2c, {2, 3}, {}, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    agents::FaultMib mib;
    std::vector<std::string> oids;
    for (int i = 1; i <= 4; ++i) {
      oids.push_back(kBase + std::to_string(i) + ".0");
      if (std::find(c.missing.begin(), c.missing.end(), i) == c.missing.end()) {
        mib.Add(oids.back(), 10 * i);
      }
    }
    for (int i : c.silent) mib.silent.insert(oids[static_cast<size_t>(i) - 1]);
    mib.maxBindings = c.maxBindings;
    agents::FaultAgent agent(mib.Script());
    ASSERT_TRUE(agent.running());
    StartedEngine engine;
    const std::string address = agent.address();
    auto call = [&](const std::string& oid) {
      return SnmpCall{
          oid.c_str(), address.c_str(), "harbor", kQuickTimeout, 0, orvalink::kMapSyntaxInteger,
          c.version};
    };

    // Each alone, as one element at a time reads them.
    std::vector<ValueLists> alone(oids.size());
    std::vector<SnmpOutcome> aloneOutcomes(oids.size());
    std::vector<int32_t> aloneResults;
    for (size_t i = 0; i < oids.size(); ++i) {
      aloneResults.push_back(engine->SnmpGet(call(oids[i]), &alone[i], &aloneOutcomes[i]));
    }
    const int before = agent.requests_received();

    std::vector<ValueLists> shared(oids.size());
    std::vector<SnmpRead> reads;
    for (size_t i = 0; i < oids.size(); ++i) reads.push_back({call(oids[i]), &shared[i]});
    engine->SnmpGetAll(reads);

    EXPECT_EQ(Values(shared), Values(alone));
    for (size_t i = 0; i < oids.size(); ++i) {
      EXPECT_EQ(reads[i].outcome, aloneOutcomes[i]) << oids[i];
      EXPECT_EQ(reads[i].result, aloneResults[i]) << oids[i];
    }
    EXPECT_EQ(agent.requests_received() - before, c.requests);
  }
}

// A table of three columns and four rows (column C, row R holds 100 C + R)
// under kTable, with an object after it unless the table ends the MIB.
const std::string kTable = "1.3.6.1.4.1.99997.2.1";
const std::string kAfterTable = "1.3.6.1.4.1.99997.3.0";

struct TableFaults {
  std::vector<std::pair<int, int>> absent = {};  // (column, row) cells left out
  std::vector<std::pair<int, int>> silent = {};  // cells the agent never answers with
  bool endsTheMib = false;
  bool silentAfter = false;  // the object after the table is never answered
  size_t maxBindings = 64;
  bool v1Only = false;
  int answers = std::numeric_limits<int>::max();
};

std::string Cell(int column, int row) {
  return kTable + "." + std::to_string(column) + "." + std::to_string(row);
}

void FillTable(const TableFaults& faults, agents::FaultMib* mib) {
  for (int column = 1; column <= 3; ++column) {
    for (int row = 1; row <= 4; ++row) {
      const std::pair<int, int> cell{column, row};
      if (std::find(faults.absent.begin(), faults.absent.end(), cell) == faults.absent.end()) {
        mib->Add(Cell(column, row), 100 * column + row);
      }
    }
  }
  for (auto [column, row] : faults.silent) mib->silent.insert(Cell(column, row));
  if (!faults.endsTheMib) mib->Add(kAfterTable, 1);
  if (faults.silentAfter) mib->silent.insert(kAfterTable);
  mib->maxBindings = faults.maxBindings;
  mib->v1Only = faults.v1Only;
  mib->answers = faults.answers;
}

// One column's records as text ("2.1=201"), then its outcome and result.
std::vector<std::string> Walked(const ValueLists& lists, SnmpOutcome outcome, int32_t result) {
  std::vector<std::string> out;
  for (size_t k = 0; k < lists.size(); ++k) {
    for (const orvalink::ValueRecord& record : lists[k]) {
      out.push_back(std::to_string(k + 1) + ":" + orvalink::OidText(record.instance) + "=" +
                    std::to_string(V_I4(&record.value)));
    }
  }
  out.push_back("outcome " + std::to_string(static_cast<int>(outcome)) + ", result " +
                std::to_string(result));
  return out;
}

// Walks the columns, in the order given, in lockstep against one agent and
// each alone against another with the same faults.
struct WalkComparison {
  std::vector<std::vector<std::string>> lockstep, alone;
  int lockstepRequests = 0;
};

WalkComparison CompareWalks(const TableFaults& faults, int32_t version,
                            const std::vector<int>& columns) {
  WalkComparison out;
  for (bool together : {true, false}) {
    agents::FaultMib mib;
    FillTable(faults, &mib);
    agents::FaultAgent agent(mib.Script());
    EXPECT_TRUE(agent.running());
    StartedEngine engine;
    const std::string address = agent.address();
    std::vector<std::string> roots;
    for (int column : columns) roots.push_back(kTable + "." + std::to_string(column));
    std::vector<ValueLists> lists(columns.size());
    std::vector<SnmpRead> reads;
    for (size_t i = 0; i < columns.size(); ++i) {
      reads.push_back({SnmpCall{roots[i].c_str(), address.c_str(), "harbor", kQuickTimeout, 0,
                                orvalink::kMapSyntaxInteger, version},
                       &lists[i]});
    }
    if (together) {
      engine->SnmpWalkAll(reads);
      out.lockstepRequests = agent.requests_received();
    } else {
      for (SnmpRead& read : reads)
        read.result = engine->SnmpWalk(read.call, read.lists, &read.outcome);
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      (together ? out.lockstep : out.alone)
          .push_back(Walked(lists[i], reads[i].outcome, reads[i].result));
    }
  }
  return out;
}

TEST(SharedWalkTest, EachColumnGetsWhatItsOwnWalkGets) {
  const int32_t v1 = orvalink::kSnmpVersion1;
  const int32_t v2c = orvalink::kSnmpVersion2c;
  struct Case {
    const char* name;
    TableFaults faults;
    int32_t version;
    std::vector<int> columns;
    int requests;
  } cases[] = {
      // Rows + 1: the last request finds every column's end.
      {"a dense table", {}, v1, {1, 2, 3}, 5},
      {"a sparse column ends early", {.absent = {{2, 2}, {2, 4}}}, v1, {1, 2, 3}, 5},
      // The first request is split, and later ones keep to two bindings.
      {"tooBig on the first request", {.maxBindings = 2}, v1, {1, 2, 3}, 11},
      // The table ends the MIB: the walk of column 3, asked second, ends on
      // noSuchName, and the request goes again without it.
      {"noSuchName names the second binding", {.endsTheMib = true}, v1, {1, 3, 2}, 6},
      // The timed out request, then each column alone: column 2 ends there,
      // and so does column 1 where its end would be that cell.
      {"a cell never answered", {.silent = {{2, 1}}}, v1, {1, 2, 3}, 10},
      // One GetBulk carries every row; its rounds past the table are dropped.
      {"GetBulk overshoots the table", {}, v2c, {1, 2, 3}, 1},
      // tooBig for 63, 30 and 15 bindings, then two rounds at a time.
      {"GetBulk halves its rounds on tooBig", {.maxBindings = 6}, v2c, {1, 2, 3}, 6},
      {"GetBulk beside a sparse column", {.absent = {{2, 2}, {2, 4}}}, v2c, {1, 2, 3}, 1},
      // The first GetBulk runs on to the silent object after the table:
      // each column is asked alone for one round, and from then on the
      // table is read one round at a time as in SNMPv1.
      {"GetBulk runs into an object never answered", {.silentAfter = true}, v2c, {1, 2, 3}, 11},
      {"the same in SNMPv1", {.silentAfter = true}, v1, {1, 2, 3}, 8},
      // An SNMPv1-only agent drops SNMPv2c unanswered: the request of three,
      // then each column alone for one round.
      {"v2c to an agent that answers v2c with nothing", {.v1Only = true}, v2c, {1, 2, 3}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkComparison walks = CompareWalks(c.faults, c.version, c.columns);
    EXPECT_EQ(walks.lockstep, walks.alone);
    EXPECT_EQ(walks.lockstepRequests, c.requests);
  }
  // SNMPv2c reads what SNMPv1 reads.
  for (const TableFaults& faults :
       {TableFaults{.absent = {{2, 2}, {2, 4}}}, TableFaults{.silentAfter = true}}) {
    EXPECT_EQ(CompareWalks(faults, v2c, {1, 2, 3}).lockstep,
              CompareWalks(faults, v1, {1, 2, 3}).lockstep);
  }
}

// The device falls silent in the middle of the table: every column keeps
// the rows it had, ends with no answer, and the walk does not hang.
TEST(SharedWalkTest, SilenceInTheMiddleOfATable) {
  for (int32_t version : {orvalink::kSnmpVersion1, orvalink::kSnmpVersion2c}) {
    SCOPED_TRACE(version);
    // SNMPv1: two rows in two requests. SNMPv2c, two rounds at a time: three
    // tooBig, then the first two rows.
    const int answers = version == orvalink::kSnmpVersion1 ? 2 : 4;
    WalkComparison walks = CompareWalks({.maxBindings = 6, .answers = answers}, version, {1, 2, 3});
    const std::string noAnswer =
        "outcome " + std::to_string(static_cast<int>(SnmpOutcome::kNoAnswer)) + ", result 1";
    for (int column = 1; column <= 3; ++column) {
      const std::string c = std::to_string(column);
      EXPECT_EQ(walks.lockstep[static_cast<size_t>(column) - 1],
                (std::vector<std::string>{"1:1=" + c + "01", "1:2=" + c + "02", noAnswer}));
    }
    // The timed out request, then each column alone.
    EXPECT_EQ(walks.lockstepRequests, answers + 1 + 3);
  }
}

}  // namespace
}  // namespace engine_test
