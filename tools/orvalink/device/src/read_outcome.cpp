#include "device/read_outcome.h"

#include <cstdio>
#include <utility>

#include "host/completion_callback.h"
#include "host/variant.h"

namespace orvalink::cli {

std::string NoAnswerMessage(const Device& device, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen) {
  const INT unusable = seen.repliesMalformed + seen.repliesWrongId + seen.repliesWrongObjects;
  if (unusable > 0 && seen.repliesUsed == 0) {
    std::string why;
    for (auto [count, what] : {std::pair{seen.repliesMalformed, "malformed"},
                               std::pair{seen.repliesWrongId, "wrong request id"},
                               std::pair{seen.repliesWrongObjects, "wrong objects"}}) {
      if (count > 0) why += (why.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
    return "the device at " + device.address + " answered " + std::to_string(unusable) +
           (unusable == 1 ? " time" : " times") + ", but no reply could be used (" + why + ")";
  }
  if (state == DSE_ELEMENT_OP_TRANSPORT_ERROR) {
    return "cannot talk to " + device.address + ": the address cannot be resolved or used";
  }
  char timeout[32];
  std::snprintf(timeout, sizeof timeout, "%g s",
                device.given.timeout.value_or(kDefaultTimeout) / 100.0);
  std::string message = "no answer from " + device.address + " (waited " + timeout + " per try, " +
                        std::to_string(device.given.retries.value_or(kDefaultRetries)) +
                        " retries): check the address, the port and the community";
  if (device.defaultCommunity) {
    message +=
        "; no community was given, so the provider's default one was used (give the device's with "
        "--community or $ORVALINK_COMMUNITY)";
  }
  return message;
}

bool AnswersOnlyVersion1(Device* device, ElementNode* scalar) {
  if (!device->settings || scalar == nullptr || !scalar->scalar) return false;
  if (!device->settings->WriteSetting(kSettingVersionId, host::Variant(int32_t{1}))) return false;
  host::CompletionCallback callback;
  scalar->scalar->GetValue(&callback);
  DSE_ELEMENT_STATE state = DSE_ELEMENT_NO_ERROR;
  scalar->scalar->get_ElementState(&state);
  return !IsNoAnswer(state);
}

std::string OnlyVersion1Message(const Device& device) {
  return device.address +
         " answers SNMPv1 only: it gave no answer over SNMPv2c and answered the same request "
         "over SNMPv1; read it over SNMPv1 (without --snmp-version 2c, or with version 1 in its "
         "auth)";
}

std::string StoppedAnsweringMessage(const std::string& device) {
  return device + " stopped answering: " + std::to_string(TreeReader::kMaxUnansweredInARow) +
         " exchanges in a row got no answer, after their retries";
}

}  // namespace orvalink::cli
