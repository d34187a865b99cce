// UsmSecurity, who speaks and how for an SNMPv3 target (User-based Security
// Model, RFC 3414): the user name, the authentication and privacy protocols
// with their passphrases, and the context name. A plain value that a CTarget
// carries (target.h); the session localises the passphrases into keys once
// per agent engine and keeps only the keys (snmp.h).
//
// The security level follows from the protocols: none, noAuthNoPriv;
// authentication only, authNoPriv; both, authPriv. Privacy without
// authentication, a protocol without its passphrase or a passphrase without
// its protocol is refused before anything is sent (kSnmpBadSecurity).
//
// The protocol names and numbers here are header only, for hosts that parse
// a command line or a configuration file without loading the library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace snmp_client {

// Authentication protocols; the numbers are those of the device setting.
enum class AuthProtocol : int {
  kNone = 0,
  kMd5 = 1,     // HMAC-MD5-96 (RFC 3414 6)
  kSha1 = 2,    // HMAC-SHA-96 (RFC 3414 7)
  kSha224 = 3,  // HMAC-SHA-224, 16-octet digest (RFC 7860)
  kSha256 = 4,  // HMAC-SHA-256, 24 octets
  kSha384 = 5,  // HMAC-SHA-384, 32 octets
  kSha512 = 6,  // HMAC-SHA-512, 48 octets
};

// Privacy protocols; the numbers are those of the device setting.
enum class PrivProtocol : int {
  kNone = 0,
  kDes = 1,     // DES-CBC (RFC 3414 8)
  kAes128 = 2,  // AES-128-CFB (RFC 3826)
  kAes192 = 3,  // AES-192-CFB, key extended as net-snmp's AES192
  kAes256 = 4,  // AES-256-CFB, key extended as net-snmp's AES256
};

enum class SecurityLevel : int {
  kNoAuthNoPriv = 1,
  kAuthNoPriv = 2,
  kAuthPriv = 3,
};

struct UsmSecurity {
  std::string user;  // msgUserName, 1 to 32 octets
  AuthProtocol auth = AuthProtocol::kNone;
  std::string authPassphrase;  // at least 8 octets (RFC 3414 11.2)
  PrivProtocol priv = PrivProtocol::kNone;
  std::string privPassphrase;  // at least 8 octets
  std::string context;         // contextName; empty for the default context

  SecurityLevel level() const {
    if (auth == AuthProtocol::kNone) return SecurityLevel::kNoAuthNoPriv;
    return priv == PrivProtocol::kNone ? SecurityLevel::kAuthNoPriv : SecurityLevel::kAuthPriv;
  }

  // Null when the description can be used, else why not, as a short
  // phrase without any secret in it ("privacy needs authentication").
  const char* problem() const {
    if (user.empty() || user.size() > 32) return "the user name must have 1 to 32 octets";
    if (static_cast<int>(auth) < 0 || static_cast<int>(auth) > 6) {
      return "unknown authentication protocol";
    }
    if (static_cast<int>(priv) < 0 || static_cast<int>(priv) > 4) {
      return "unknown privacy protocol";
    }
    if (priv != PrivProtocol::kNone && auth == AuthProtocol::kNone) {
      return "privacy needs authentication";
    }
    if ((auth == AuthProtocol::kNone) != authPassphrase.empty()) {
      return auth == AuthProtocol::kNone ? "an authentication passphrase without its protocol"
                                         : "an authentication protocol without its passphrase";
    }
    if ((priv == PrivProtocol::kNone) != privPassphrase.empty()) {
      return priv == PrivProtocol::kNone ? "a privacy passphrase without its protocol"
                                         : "a privacy protocol without its passphrase";
    }
    if (auth != AuthProtocol::kNone && authPassphrase.size() < 8) {
      return "the authentication passphrase must have at least 8 octets";
    }
    if (priv != PrivProtocol::kNone && privPassphrase.size() < 8) {
      return "the privacy passphrase must have at least 8 octets";
    }
    return nullptr;
  }
};

namespace usm_detail {
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
}  // namespace usm_detail

// The names net-snmp's applications take: MD5, SHA, SHA224, SHA256, SHA384,
// SHA512 (case does not matter; SHA1, SHA-1, SHA-224 ... are taken too).
inline const char* AuthProtocolName(AuthProtocol protocol) {
  switch (protocol) {
    case AuthProtocol::kNone: return "none";
    case AuthProtocol::kMd5: return "MD5";
    case AuthProtocol::kSha1: return "SHA";
    case AuthProtocol::kSha224: return "SHA224";
    case AuthProtocol::kSha256: return "SHA256";
    case AuthProtocol::kSha384: return "SHA384";
    case AuthProtocol::kSha512: return "SHA512";
  }
  return "unknown";
}

inline bool ParseAuthProtocol(std::string_view text, AuthProtocol& protocol) {
  using usm_detail::SameName;
  struct Name {
    const char* text;
    AuthProtocol protocol;
  };
  static constexpr Name kNames[] = {
      {"MD5", AuthProtocol::kMd5},       {"SHA", AuthProtocol::kSha1},
      {"SHA1", AuthProtocol::kSha1},     {"SHA-1", AuthProtocol::kSha1},
      {"SHA224", AuthProtocol::kSha224}, {"SHA-224", AuthProtocol::kSha224},
      {"SHA256", AuthProtocol::kSha256}, {"SHA-256", AuthProtocol::kSha256},
      {"SHA384", AuthProtocol::kSha384}, {"SHA-384", AuthProtocol::kSha384},
      {"SHA512", AuthProtocol::kSha512}, {"SHA-512", AuthProtocol::kSha512},
  };
  for (const Name& name : kNames) {
    if (SameName(text, name.text)) {
      protocol = name.protocol;
      return true;
    }
  }
  return false;
}

// DES, AES (AES128, AES-128), AES192, AES256 (case does not matter).
inline const char* PrivProtocolName(PrivProtocol protocol) {
  switch (protocol) {
    case PrivProtocol::kNone: return "none";
    case PrivProtocol::kDes: return "DES";
    case PrivProtocol::kAes128: return "AES";
    case PrivProtocol::kAes192: return "AES192";
    case PrivProtocol::kAes256: return "AES256";
  }
  return "unknown";
}

inline bool ParsePrivProtocol(std::string_view text, PrivProtocol& protocol) {
  using usm_detail::SameName;
  struct Name {
    const char* text;
    PrivProtocol protocol;
  };
  static constexpr Name kNames[] = {
      {"DES", PrivProtocol::kDes},       {"AES", PrivProtocol::kAes128},
      {"AES128", PrivProtocol::kAes128}, {"AES-128", PrivProtocol::kAes128},
      {"AES192", PrivProtocol::kAes192}, {"AES-192", PrivProtocol::kAes192},
      {"AES256", PrivProtocol::kAes256}, {"AES-256", PrivProtocol::kAes256},
  };
  for (const Name& name : kNames) {
    if (SameName(text, name.text)) {
      protocol = name.protocol;
      return true;
    }
  }
  return false;
}

// noAuthNoPriv, authNoPriv, authPriv (as snmp_exporter and net-snmp spell
// them; case does not matter).
inline const char* SecurityLevelName(SecurityLevel level) {
  switch (level) {
    case SecurityLevel::kNoAuthNoPriv: return "noAuthNoPriv";
    case SecurityLevel::kAuthNoPriv: return "authNoPriv";
    case SecurityLevel::kAuthPriv: return "authPriv";
  }
  return "unknown";
}

inline bool ParseSecurityLevel(std::string_view text, SecurityLevel& level) {
  using usm_detail::SameName;
  for (SecurityLevel each :
       {SecurityLevel::kNoAuthNoPriv, SecurityLevel::kAuthNoPriv, SecurityLevel::kAuthPriv}) {
    std::string upper = SecurityLevelName(each);
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (SameName(text, upper)) {
      level = each;
      return true;
    }
  }
  return false;
}

}  // namespace snmp_client
