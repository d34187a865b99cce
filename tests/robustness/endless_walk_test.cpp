// A device that never ends a walk: every get-next below the column is
// answered with the next larger instance (1.1, 1.2, 1.3, ...), so the OIDs
// increase, stay in the column and in one group. The read must end on its
// own, with the rows it kept and the column's state saying it was cut off,
// rather than run for hours and grow until memory runs out. Through the
// loaded module with tests/data/robustness/maps; the fault agent plays the
// device, as no real agent does this.
#include <gtest/gtest.h>

#include <string>

#include "agents/fault_agent.h"
#include "contract/dse_interfaces.h"
#include "module/module_fixture.h"
#include "platform/com_ptr.h"
#include "robustness/job_table_read.h"
#include "snmp_client/oid.h"
#include "snmp_client/syntax.h"

namespace {

using platform::ComPtr;
using snmp_client::Oid;

constexpr char kColumn[] = "1.3.6.1.4.1.99995.1.1.2";
// The most rows one column walk keeps.
constexpr int kMaxRows = 10000;
// Where the device itself would stop, so that a read without the bound
// still ends and fails here.
constexpr int kDeviceEnd = 3 * kMaxRows;

TEST(EndlessWalk, AColumnWithoutEndIsCutOffAndSaysSo) {
  const Oid column(kColumn);
  agents::FaultAgent agent(
      [&](const agents::FaultAgent::Request& request, agents::FaultAgent::Replier& reply) {
        if (!request.decoded || request.message.pdu.get_vb_count() != 1) return;
        const Oid& asked = request.message.pdu[0].get_oid();
        uint32_t next = asked.len() == column.len() + 2 ? asked[asked.len() - 1] + 1 : 1;
        if (!asked.starts_with(column) || next > kDeviceEnd) {
          reply.Send(agents::FaultAgent::Echo(request, 2, 1));  // noSuchName: the end
          return;
        }
        snmp_client::Vb vb(Oid(std::string(kColumn) + ".1." + std::to_string(next)));
        vb.set_value(snmp_client::SnmpInt32(3));
        reply.Send(agents::FaultAgent::Respond(request, {vb}));
      });
  ASSERT_TRUE(agent.running());
  module_test::LoadedModule module(robustness::kJobMaps);
  ASSERT_TRUE(module.loaded()) << module.error();
  robustness::JobTableRead read;
  robustness::ReadJobTable(
      module, {.address = agent.address(), .readCommunity = "public", .timeout = 50, .retries = 0},
      &read);
  ASSERT_TRUE(read.table);

  EXPECT_LE(agent.requests_received(), kMaxRows + 1);
  EXPECT_EQ(read.rows, kMaxRows);
  ComPtr<IDSE_EP_ITERATOR> rows;
  ASSERT_EQ(read.table->get_ElementIterator(rows.put()), S_OK);
  ComPtr<IDSE_ELEMENT> stateColumn;
  ASSERT_EQ(rows->FindElement(robustness::kJobStateId, stateColumn.put()), S_OK);
  DSE_ELEMENT_STATE columnState = DSE_ELEMENT_NO_ERROR;
  EXPECT_EQ(stateColumn->get_ElementState(&columnState), S_OK);
  EXPECT_EQ(columnState, DSE_ELEMENT_OP_TRANSPORT_ERROR);
  EXPECT_EQ(read.topState, DSE_ELEMENT_OP_TRANSPORT_ERROR);
}

}  // namespace
