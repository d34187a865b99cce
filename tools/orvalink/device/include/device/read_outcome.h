// What is said of a read that did not get the device's answers: a silent
// device, one that answers only with replies that cannot be used, one that
// speaks SNMPv1 only, one that stopped answering.
#pragma once

#include <string>

#include "contract/dse_interfaces.h"
#include "device/device.h"
#include "device/element_tree.h"

namespace orvalink::cli {

// Why a read of the device got no answer, for an element left in state
// after exchanges that saw seen (TreeReader::exchanges): a device that
// answered only with replies that could not be used is told from a silent
// one and from an address that cannot be used. Says so when the provider's
// default community was used (never what it is).
std::string NoAnswerMessage(const Device& device, DSE_ELEMENT_STATE state,
                            const DSE_ELEMENT_EXCHANGE& seen);

// For a device that gave no answer over SNMPv2c (--snmp-version 2c): asks
// scalar, the read that got none, again alone over SNMPv1 (the device
// setting 994 becomes 1). True when the device answered it: it speaks
// SNMPv1 only and drops SNMPv2c unanswered, as SNMPv1 agents do.
bool AnswersOnlyVersion1(Device* device, ElementNode* scalar);

// What is said of such a device.
std::string OnlyVersion1Message(const Device& device);

// What is said of a device that answered and then stopped answering:
// TreeReader::kMaxUnansweredInARow exchanges in a row without a reply.
std::string StoppedAnsweringMessage(const std::string& device);

}  // namespace orvalink::cli
