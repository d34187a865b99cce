// SecretsList: the secrets an SNMPv3 test used, written at the end of the
// program where check_secrets.py reads them (ORVALINK_SECRETS_FILE), one a
// line in hex: passphrases, communities, and the keys localised from the
// passphrases for the agent's engine. Nothing is written without the
// variable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "v3.h"

namespace snmp_client_tests {

class SecretsList {
 public:
  void Add(const std::string& secret) {
    if (!secret.empty()) secrets_.insert(secret);
  }
  // |passphrase| itself, and its key before and after localisation at
  // |engineId| with the hash of |auth| (where the platform has it).
  void AddPassphrase(snmp_client::AuthProtocol auth, const std::string& passphrase,
                     const std::string& engineId) {
    using namespace snmp_client;
    Add(passphrase);
    if (auth == AuthProtocol::kNone || passphrase.empty() || engineId.empty()) return;
    const crypto::Hash hash = v3::HashOf(auth);
    ber::Bytes ku, kul;
    if (v3::PassphraseToKey(hash, passphrase, ku) && v3::LocalizeKey(hash, ku, engineId, kul)) {
      Add(std::string(ku.begin(), ku.end()));
      // Twelve octets: a key cut to a cipher's length is a secret too.
      Add(std::string(kul.begin(), kul.begin() + 12));
    }
  }
  ~SecretsList() {
    const char* path = std::getenv("ORVALINK_SECRETS_FILE");
    if (path == nullptr) return;
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return;
    for (const std::string& secret : secrets_) {
      for (unsigned char c : secret) std::fprintf(file, "%02x", c);
      std::fprintf(file, "\n");
    }
    std::fclose(file);
  }

 private:
  std::set<std::string> secrets_;
};

// The program's one list.
inline SecretsList& Secrets() {
  static SecretsList list;
  return list;
}

}  // namespace snmp_client_tests
