// The SNMPv3 users the agents of the v3 tests are given: every pair of
// protocols Debian's snmpd 5.9 and snmpsimd 0.4 accept that a printer may
// offer, and one user of each lower level. The names of the protocols as
// each agent's configuration spells them.
#pragma once

#include "snmp_client/usm.h"

namespace snmp_client_tests {

struct V3User {
  const char* name;
  snmp_client::AuthProtocol auth;
  const char* authPassphrase;
  snmp_client::PrivProtocol priv;
  const char* privPassphrase;
  const char* snmpdAuth;  // snmpd's createUser
  const char* snmpdPriv;
  const char* simAuth;  // snmpsimd's --v3-auth-proto and --v3-priv-proto: AES-192
  const char* simPriv;  // and AES-256 with net-snmp's key extension are AES*BLMT
};

inline constexpr V3User kV3Users[] = {
    {"md5des", snmp_client::AuthProtocol::kMd5, "md5-auth-phrase", snmp_client::PrivProtocol::kDes,
     "des-priv-phrase", "MD5", "DES", "MD5", "DES"},
    {"shaaes", snmp_client::AuthProtocol::kSha1, "sha-auth-phrase",
     snmp_client::PrivProtocol::kAes128, "aes-priv-phrase", "SHA", "AES", "SHA", "AES"},
    {"sha224aes192", snmp_client::AuthProtocol::kSha224, "sha224-auth-phrase",
     snmp_client::PrivProtocol::kAes192, "aes192-priv-phrase", "SHA-224", "AES192", "SHA224",
     "AES192BLMT"},
    {"sha256aes", snmp_client::AuthProtocol::kSha256, "sha256-auth-phrase",
     snmp_client::PrivProtocol::kAes128, "aes128-priv-phrase", "SHA-256", "AES", "SHA256", "AES"},
    {"sha384aes256", snmp_client::AuthProtocol::kSha384, "sha384-auth-phrase",
     snmp_client::PrivProtocol::kAes256, "aes256-priv-phrase", "SHA-384", "AES256", "SHA384",
     "AES256BLMT"},
    {"sha512aes256", snmp_client::AuthProtocol::kSha512, "sha512-auth-phrase",
     snmp_client::PrivProtocol::kAes256, "second-aes256-phrase", "SHA-512", "AES256", "SHA512",
     "AES256BLMT"},
    {"md5aes256", snmp_client::AuthProtocol::kMd5, "second-md5-phrase",
     snmp_client::PrivProtocol::kAes256, "third-aes256-phrase", "MD5", "AES256", "MD5",
     "AES256BLMT"},
    {"sha512des", snmp_client::AuthProtocol::kSha512, "second-sha512-phrase",
     snmp_client::PrivProtocol::kDes, "second-des-phrase", "SHA-512", "DES", "SHA512", "DES"},
    {"authonly", snmp_client::AuthProtocol::kSha1, "auth-only-phrase",
     snmp_client::PrivProtocol::kNone, "", "SHA", "", "SHA", ""},
    {"noauth", snmp_client::AuthProtocol::kNone, "", snmp_client::PrivProtocol::kNone, "", "", "",
     "", ""},
};

// The user's UsmSecurity, in the default context unless given one.
inline snmp_client::UsmSecurity SecurityOf(const V3User& user, const char* context = "") {
  snmp_client::UsmSecurity security;
  security.user = user.name;
  security.auth = user.auth;
  security.authPassphrase = user.authPassphrase;
  security.priv = user.priv;
  security.privPassphrase = user.privPassphrase;
  security.context = context;
  return security;
}

}  // namespace snmp_client_tests
