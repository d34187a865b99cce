// What net-snmp's snmpwalk returns from an agent, for the tests that check a
// read of the provider against it instance by instance. snmpwalk runs where
// the agents run (on the Linux side under Wine, through the agent launcher).
#pragma once

#include <map>
#include <string>

namespace agents {

// The values of `snmpwalk -v1` below root, by OID (dotted, without the
// leading dot). Each value as net-snmp prints it with numeric OIDs, time
// ticks and enumerations (-On -Ot -Oe) and no MIB loaded, normalised: a
// quoted string without its quotes and escapes, an OID without its leading
// dot. Empty, with *error saying why when given, when snmpwalk could not
// run or printed nothing.
std::map<std::string, std::string> SnmpwalkV1(const std::string& address,
                                              const std::string& community, const std::string& root,
                                              std::string* error = nullptr);

}  // namespace agents
