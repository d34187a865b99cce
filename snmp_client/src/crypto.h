// The cryptography SNMPv3 needs, from the platform: OpenSSL's libcrypto on
// Linux (crypto_openssl.cpp), CNG's bcrypt on Windows (crypto_cng.cpp).
// Nothing else in the library includes a cryptography header. Every call
// returns false when the platform refused; a caller turns that into
// kSnmpCryptoFailed. Internal to the library; exported for its tests and
// the benchmark only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "snmp_client/export.h"

namespace snmp_client::crypto {

enum class Hash { kMd5, kSha1, kSha224, kSha256, kSha384, kSha512 };

// The digest size of |hash| in octets.
inline size_t DigestSize(Hash hash) {
  switch (hash) {
    case Hash::kMd5: return 16;
    case Hash::kSha1: return 20;
    case Hash::kSha224: return 28;
    case Hash::kSha256: return 32;
    case Hash::kSha384: return 48;
    case Hash::kSha512: return 64;
  }
  return 0;
}

// A digest computed in pieces.
class SNMP_CLIENT_API Hasher {
 public:
  virtual ~Hasher() = default;
  virtual bool Update(const uint8_t* data, size_t size) = 0;
  // Writes DigestSize octets to |out|; the hasher is spent after.
  virtual bool Final(uint8_t* out) = 0;
};

// Null when the platform cannot give |hash|.
SNMP_CLIENT_API std::unique_ptr<Hasher> NewHasher(Hash hash);

SNMP_CLIENT_API bool Digest(Hash hash, const uint8_t* data, size_t size, uint8_t* out);

// HMAC (RFC 2104) of |data| with |key|; writes DigestSize(hash) octets.
SNMP_CLIENT_API bool Hmac(Hash hash, const uint8_t* key, size_t keySize, const uint8_t* data,
                          size_t size, uint8_t* out);

// DES-CBC without padding over |size| octets, a multiple of 8; |key| and
// |iv| are 8 octets. |out| may be |in|.
SNMP_CLIENT_API bool DesCbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in,
                            size_t size, uint8_t* out);

// AES in CFB mode with a 128-bit feedback (RFC 3826 3.1.3) over |size|
// octets, any number; |key| is 16, 24 or 32 octets, |iv| 16. |out| may be
// |in|.
SNMP_CLIENT_API bool AesCfb(bool encrypt, const uint8_t* key, size_t keySize, const uint8_t* iv,
                            const uint8_t* in, size_t size, uint8_t* out);

// Fills |out| with random octets from the platform's generator.
SNMP_CLIENT_API bool Random(uint8_t* out, size_t size);

}  // namespace snmp_client::crypto
