/*
 * Checks the wording of read outcomes, above all singular and plural, by feeding hand-made tallies
 * to OutcomeOfRead and calling NoAnswerMessage directly.
 */
#include "device/read_outcome.h"

#include <gtest/gtest.h>

#include "device/device.h"

namespace orvalink::cli {
namespace {

TEST(ReadOutcomeTest, CountsAgreeWithTheirNouns) {
  Device device;
  device.address = "192.0.2.7";
  struct Case {
    bool complete;
    size_t done, unanswered, total;
    const char* said;
  } cases[] = {
      {true, 6, 1, 6, "warning: 1 of 6 elements got no answer from 192.0.2.7"},
      {true, 1, 1, 1, "warning: 1 of 1 element got no answer from 192.0.2.7"},
      {false, 5, 0, 6, "; 1 of 6 elements was not read"},
      {false, 2, 0, 6, "; 4 of 6 elements were not read"},
  };
  for (const Case& c : cases) {
    ReadTally tally;
    // With answered set, the cases skip the no-answer branch and reach the partial and stopped
    // messages.
    tally.answered = true;
    tally.complete = c.complete;
    tally.done = c.done;
    tally.unanswered = c.unanswered;
    tally.total = c.total;
    ReadOutcome outcome = OutcomeOfRead(&device, tally, false);
    EXPECT_NE(outcome.message.find(c.said), std::string::npos) << outcome.message;
  }
  // One retry must give "1 retry"; the empty exchange counts keep the message away from the
  // unusable replies case.
  device.given.retries = 1;
  EXPECT_NE(NoAnswerMessage(device, DSE_ELEMENT_OPTIMEOUT, {}).find(" per try, 1 retry)"),
            std::string::npos);
}

}  // namespace
}  // namespace orvalink::cli
