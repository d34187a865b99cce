// The SNMPv3 users of the v3 tests (tests/snmp_client/v3_users.h) as the
// agents are given them: snmpd's createUser and rouser lines, each user
// allowed the level its protocols make, and snmpsimd's --v3-user options.
// Every user's passphrases also go on the program's secrets list
// (tests/snmp_client/secrets_list.h), for the secrets check.
#pragma once

#include <string>
#include <vector>

#include "agents/snmpd_agent.h"
#include "snmp_client/v3_users.h"

namespace agents {

// options with a user of snmpd for each of the v3 users.
SnmpdOptions WithV3Users(SnmpdOptions options = {});

// snmpsimd's arguments for the v3 users; over SNMPv3 the context name
// picks the recording, as the community does over v1 and v2c.
std::vector<std::string> SnmpsimV3Arguments();

// Whether the platform's cryptography has the user's authentication
// protocol (Windows' CNG has no SHA-224).
bool PlatformHas(const snmp_client_tests::V3User& user);

// The agent's engine ID, asked over SNMPv2c with community; empty when it
// does not say. With it the users' localised keys join the secrets list.
std::string ListV3Secrets(const std::string& address, const std::string& community);

}  // namespace agents
