// crypto.h over OpenSSL's libcrypto (EVP). Single DES lives in OpenSSL 3's
// legacy provider, which is not loaded by default: 3DES with three equal
// keys is DES, and 3DES is in the default provider.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

#include "crypto.h"

namespace snmp_client::crypto {

namespace {

// A value outside the enum falls through to null, and the callers pass that straight to libcrypto.
const EVP_MD* Md(Hash hash) {
  switch (hash) {
    case Hash::kMd5: return EVP_md5();
    case Hash::kSha1: return EVP_sha1();
    case Hash::kSha224: return EVP_sha224();
    case Hash::kSha256: return EVP_sha256();
    case Hash::kSha384: return EVP_sha384();
    case Hash::kSha512: return EVP_sha512();
  }
  return nullptr;
}

// Owns the context from construction on, so the code that built it must not free it.
class OpenSslHasher final : public Hasher {
 public:
  explicit OpenSslHasher(EVP_MD_CTX* context) : context_(context) {}
  ~OpenSslHasher() override { EVP_MD_CTX_free(context_); }
  bool Update(const uint8_t* data, size_t size) override {
    return EVP_DigestUpdate(context_, data, size) == 1;
  }
  bool Final(uint8_t* out) override { return EVP_DigestFinal_ex(context_, out, nullptr) == 1; }

 private:
  EVP_MD_CTX* context_;
};

// Frees the context on every return path of Crypt; freeing a null one, after a failed allocation,
// does nothing.
struct CipherContext {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(context); }
};

// One pass of init, update and final. A false return may still leave part of the output in |out|.
bool Crypt(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv,
           const uint8_t* in, size_t size, uint8_t* out) {
  CipherContext c;
  // A null |cipher| is how AesCfb reports a bad key size. Padding is turned off because 16 octets
  // of DES input would otherwise encrypt to 24 and overrun |out|.
  if (c.context == nullptr || cipher == nullptr ||
      EVP_CipherInit_ex(c.context, cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(c.context, 0) != 1) {
    return false;
  }
  int written = 0;
  int last = 0;
  // Empty input skips the update; both counts stay 0 and the call succeeds.
  if (size > 0 && EVP_CipherUpdate(c.context, out, &written, in, static_cast<int>(size)) != 1) {
    return false;
  }
  if (EVP_CipherFinal_ex(c.context, out + written, &last) != 1) return false;
  return static_cast<size_t>(written) + static_cast<size_t>(last) == size;
}

}  // namespace

std::unique_ptr<Hasher> NewHasher(Hash hash) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return nullptr;
  // Until the hasher takes the context over, each failure here has to free it by hand.
  if (EVP_DigestInit_ex(context, Md(hash), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return std::make_unique<OpenSslHasher>(context);
}

bool Digest(Hash hash, const uint8_t* data, size_t size, uint8_t* out) {
  return EVP_Digest(data, size, out, nullptr, Md(hash), nullptr) == 1;
}

bool Hmac(Hash hash, const uint8_t* key, size_t keySize, const uint8_t* data, size_t size,
          uint8_t* out) {
  unsigned int written = 0;
  return HMAC(Md(hash), key, static_cast<int>(keySize), data, size, out, &written) != nullptr &&
         written == DigestSize(hash);
}

bool DesCbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t size,
            uint8_t* out) {
  // Checked first because 12 octets would otherwise have 8 written to |out| before the final step
  // failed.
  if (size % 8 != 0) return false;
  uint8_t triple[24];
  // 3DES encrypts, decrypts, then encrypts; under equal keys the first two steps cancel and one
  // DES pass remains.
  for (int i = 0; i < 3; ++i) std::memcpy(triple + 8 * i, key, 8);
  bool ok = Crypt(EVP_des_ede3_cbc(), encrypt, triple, iv, in, size, out);
  // A plain memset of a buffer about to go out of scope could be optimised away.
  OPENSSL_cleanse(triple, sizeof triple);
  return ok;
}

bool AesCfb(bool encrypt, const uint8_t* key, size_t keySize, const uint8_t* iv, const uint8_t* in,
            size_t size, uint8_t* out) {
  const EVP_CIPHER* cipher = keySize == 16   ? EVP_aes_128_cfb128()
                             : keySize == 24 ? EVP_aes_192_cfb128()
                             : keySize == 32 ? EVP_aes_256_cfb128()
                                             : nullptr;
  return Crypt(cipher, encrypt, key, iv, in, size, out);
}

// RAND_bytes can return -1 as well as 0 on failure, so the result is compared with 1 and not
// tested for non-zero.
bool Random(uint8_t* out, size_t size) { return RAND_bytes(out, static_cast<int>(size)) == 1; }

}  // namespace snmp_client::crypto
