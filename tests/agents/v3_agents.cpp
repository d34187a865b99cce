// The v3 users as the agents are given them; see v3_agents.h.
#include "agents/v3_agents.h"

#include "snmp_client/pdu.h"
#include "snmp_client/secrets_list.h"
#include "snmp_client/snmp.h"
#include "snmp_client/v3_users.h"
#include "v3.h"

namespace agents {

using snmp_client::AuthProtocol;
using snmp_client::PrivProtocol;
using snmp_client_tests::kV3Users;
using snmp_client_tests::Secrets;
using snmp_client_tests::V3User;

// Takes the options by value and appends to extraLines, so the lines a caller has already put
// there stay, ahead of the users' own.
SnmpdOptions WithV3Users(SnmpdOptions options) {
  for (const V3User& user : kV3Users) {
    // Both passphrases are listed before they are written anywhere, even when the user's protocols
    // leave one unused.
    Secrets().Add(user.authPassphrase);
    Secrets().Add(user.privPassphrase);
    std::string line = std::string("createUser ") + user.name;
    if (user.auth != AuthProtocol::kNone) {
      line += std::string(" ") + user.snmpdAuth + " \"" + user.authPassphrase + "\"";
    }
    // The privacy part comes after the authentication part, as createUser reads its words by
    // position: name, protocol, passphrase, protocol, passphrase.
    if (user.priv != PrivProtocol::kNone) {
      line += std::string(" ") + user.snmpdPriv + " \"" + user.privPassphrase + "\"";
    }
    options.extraLines.push_back(line);
    // The strongest protocol decides: a user with privacy must use "priv", one with authentication
    // alone "auth", one with neither "noauth".
    const char* level = user.priv != PrivProtocol::kNone   ? "priv"
                        : user.auth != AuthProtocol::kNone ? "auth"
                                                           : "noauth";
    options.extraLines.push_back(std::string("rouser -s usm ") + user.name + " " + level);
  }
  return options;
}

std::vector<std::string> SnmpsimV3Arguments() {
  std::vector<std::string> arguments;
  for (const V3User& user : kV3Users) {
    Secrets().Add(user.authPassphrase);
    Secrets().Add(user.privPassphrase);
    arguments.push_back(std::string("--v3-user=") + user.name);
    if (user.auth != AuthProtocol::kNone) {
      // SnmpsimAgent finds the keys it blanks in error() by the prefixes --v3-auth-key= and
      // --v3-priv-key=. Change the spelling here and there together, or the keys would show in
      // failure messages.
      arguments.push_back(std::string("--v3-auth-key=") + user.authPassphrase);
      arguments.push_back(std::string("--v3-auth-proto=") + user.simAuth);
    }
    if (user.priv != PrivProtocol::kNone) {
      arguments.push_back(std::string("--v3-priv-key=") + user.privPassphrase);
      arguments.push_back(std::string("--v3-priv-proto=") + user.simPriv);
    }
  }
  return arguments;
}

// A user without authentication needs no hash; for the others, a null hasher means the platform
// lacks the algorithm.
bool PlatformHas(const V3User& user) {
  return user.auth == AuthProtocol::kNone ||
         snmp_client::crypto::NewHasher(snmp_client::v3::HashOf(user.auth)) != nullptr;
}

std::string ListV3Secrets(const std::string& address, const std::string& community) {
  int status = -1;
  snmp_client::Snmp session(status);
  snmp_client::CTarget target{snmp_client::GenAddress(address.c_str())};
  target.set_readcommunity(snmp_client::OctetStr(community.c_str()));
  target.set_version(snmp_client::version2c);
  snmp_client::Pdu pdu;
  pdu += snmp_client::Vb(snmp_client::Oid("1.3.6.1.6.3.10.2.1.1.0"));  // snmpEngineID
  snmp_client::OctetStr id;
  // The order matters: pdu[0] is read after the request has succeeded and the count is known to be
  // one.
  if (status != snmp_client::kSnmpSuccess ||
      session.get(pdu, target) != snmp_client::kSnmpSuccess || pdu.get_vb_count() != 1 ||
      pdu[0].get_value(id) != snmp_client::kSnmpSuccess) {
    return std::string();
  }
  const std::string engineId = id.bytes();
  for (const V3User& user : kV3Users) {
    Secrets().AddPassphrase(user.auth, user.authPassphrase, engineId);
    // The privacy passphrase is paired with the authentication protocol too, because SNMPv3's
    // user-based security localises both keys with that protocol's hash.
    Secrets().AddPassphrase(user.auth, user.privPassphrase, engineId);
  }
  return engineId;
}

}  // namespace agents
