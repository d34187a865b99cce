// Operations that read several elements of one device with shared requests,
// against the fault agent answering from a small MIB with chosen faults:
// each element must end with exactly what its own operation gives it, only
// the number of requests may differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agents/fault_mib.h"
#include "engine_fixture.h"
#include "schema/element_definition.h"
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
      {"two missing, one resend each", orvalink::kSnmpVersion1, {1, 4}, {}, 64, 3},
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

}  // namespace
}  // namespace engine_test
