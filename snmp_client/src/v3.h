// SNMPv3 messages (RFC 3412 6) with the User-based Security Model (RFC
// 3414): the codec of the outer message, its security parameters and the
// scoped PDU, key localisation, and the digest and encryption of a message.
// The exchange logic (discovery, time window, which reply answers) is in
// snmp.cpp. Internal to the library; exported for its tests, the fault
// agent, the fuzzer and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ber.h"
#include "crypto.h"
#include "snmp_client/export.h"
#include "snmp_client/pdu.h"
#include "snmp_client/usm.h"

namespace snmp_client::v3 {

using ber::Bytes;
using ber::Error;

inline constexpr int32_t kVersion = 3;
inline constexpr int32_t kSecurityModelUsm = 3;
inline constexpr uint8_t kFlagAuth = 0x01;
inline constexpr uint8_t kFlagPriv = 0x02;
inline constexpr uint8_t kFlagReportable = 0x04;
// The largest message this library takes (msgMaxSize of its requests).
inline constexpr int32_t kMaxMessageSize = 65507;

// UsmSecurityParameters (RFC 3414 2.4).
struct UsmParameters {
  std::string engineId;
  int32_t boots = 0;
  int32_t time = 0;
  std::string user;
  std::string authParameters;
  std::string privParameters;
};

// The outer layer of a received message: what can be read before its
// digest is checked and its scoped PDU decrypted.
struct Received {
  int32_t msgId = 0;
  int32_t maxSize = 0;
  uint8_t flags = 0;
  UsmParameters usm;
  // Where msgAuthenticationParameters' content starts in the datagram.
  size_t authOffset = 0;
  // msgData: the ciphertext when kFlagPriv is set, else the plaintext
  // scoped PDU's whole TLV.
  std::string data;
};

struct ScopedPdu {
  std::string contextEngineId;
  std::string contextName;
  Pdu pdu;
};

// A whole datagram: version 3, USM, flags that are consistent (privacy
// only with authentication), msgData of the kind the flags say.
SNMP_CLIENT_API Error DecodeReceived(const uint8_t* data, size_t size, Received& message);
// A scoped PDU; with |padded| (a decrypted one), octets after it are allowed.
SNMP_CLIENT_API Error DecodeScopedPdu(const uint8_t* data, size_t size, bool padded,
                                      ScopedPdu& scoped);
SNMP_CLIENT_API Error EncodeScopedPdu(const ScopedPdu& scoped, Bytes& out);
// The whole message around |msgData| (a scoped PDU's TLV, or ciphertext
// when |flags| has kFlagPriv). |usm|'s authParameters are sent as they are
// (zeros of the digest's length for an authenticated message, filled in by
// Authenticate after); *authOffset is where they start in |out|.
SNMP_CLIENT_API Error EncodeMessage(int32_t msgId, uint8_t flags, const UsmParameters& usm,
                                    const Bytes& msgData, Bytes& out, size_t* authOffset);

// ---- keys -------------------------------------------------------------------

// The hash of an authentication protocol, and the length of its digest in
// a message (RFC 3414 6, 7; RFC 7860 4.2.2).
SNMP_CLIENT_API crypto::Hash HashOf(AuthProtocol protocol);
SNMP_CLIENT_API size_t DigestLength(AuthProtocol protocol);
// The key length of a privacy protocol: DES 16 (key and pre-IV), AES 16,
// 24 or 32.
SNMP_CLIENT_API size_t PrivKeyLength(PrivProtocol protocol);

// Ku from a passphrase (RFC 3414 A.2): the hash of 1048576 octets of the
// passphrase repeated. False for an empty passphrase or a platform failure.
SNMP_CLIENT_API bool PassphraseToKey(crypto::Hash hash, const std::string& passphrase, Bytes& ku);
// Kul = H(Ku | engineID | Ku) (RFC 3414 2.6).
SNMP_CLIENT_API bool LocalizeKey(crypto::Hash hash, const Bytes& ku, const std::string& engineId,
                                 Bytes& kul);
// The localised privacy key for |priv|: |kul| cut to its length, or, where
// it is too short (AES-192 and AES-256 after MD5 or SHA-1), extended by
// appending the hash of what it holds so far until long enough
// (draft-blumenthal-aes-usm).
SNMP_CLIENT_API bool PrivKey(crypto::Hash hash, PrivProtocol priv, const Bytes& kul, Bytes& key);

// The localised keys of one user at one engine.
struct Keys {
  AuthProtocol auth = AuthProtocol::kNone;
  Bytes authKey;
  PrivProtocol priv = PrivProtocol::kNone;
  Bytes privKey;
};

// Writes the digest of |message| at |authOffset| (where zeros stand).
SNMP_CLIENT_API bool Authenticate(const Keys& keys, Bytes& message, size_t authOffset);
// Whether |digest| at |authOffset| is |message|'s digest.
SNMP_CLIENT_API bool Verify(const Keys& keys, const uint8_t* message, size_t size,
                            size_t authOffset, const std::string& digest);
// Encrypts |plain| (a scoped PDU) for an engine at |boots| and |time| with
// the 64-bit |salt|: DES-CBC (RFC 3414 8.1.1.1) or AES-CFB (RFC 3826
// 3.1.2.1); |privParameters| becomes the salt sent.
SNMP_CLIENT_API bool Encrypt(const Keys& keys, int32_t boots, int32_t time, uint64_t salt,
                             const Bytes& plain, Bytes& cipher, std::string& privParameters);
// The reverse, with the boots, time and privacy parameters of the message.
SNMP_CLIENT_API bool Decrypt(const Keys& keys, int32_t boots, int32_t time,
                             const std::string& privParameters, const std::string& cipher,
                             Bytes& plain);

// ---- reports ----------------------------------------------------------------

enum class Report {
  kOther,
  kUnsupportedSecurityLevel,  // usmStatsUnsupportedSecLevels
  kNotInTimeWindow,           // usmStatsNotInTimeWindows
  kUnknownUser,               // usmStatsUnknownUserNames
  kUnknownEngineId,           // usmStatsUnknownEngineIDs
  kWrongDigest,               // usmStatsWrongDigests
  kDecryptionError,           // usmStatsDecryptionErrors
};

// What a Report PDU says, by the OID of its first binding.
SNMP_CLIENT_API Report ReportOf(const Pdu& report);

}  // namespace snmp_client::v3
