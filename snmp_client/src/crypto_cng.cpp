// crypto.h over CNG (bcrypt.dll). Algorithm providers are opened once and
// kept for the life of the process. Where the DES provider cannot be
// opened (Wine's bcrypt has none), 3DES with three equal keys is DES. AES is
// asked for CFB with a 16-octet feedback (BCRYPT_MESSAGE_BLOCK_LENGTH 16);
// a CNG that refuses that gets CFB-128 built here over its ECB mode.
// winsock2.h before windows.h, and bcrypt.h after both.
#include <winsock2.h>
//
#include <windows.h>
//
#include <bcrypt.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "crypto.h"

namespace snmp_client::crypto {

namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

const wchar_t* HashName(Hash hash) {
  switch (hash) {
    case Hash::kMd5: return BCRYPT_MD5_ALGORITHM;
    case Hash::kSha1: return BCRYPT_SHA1_ALGORITHM;
    case Hash::kSha224: return nullptr;  // CNG has no SHA-224
    case Hash::kSha256: return BCRYPT_SHA256_ALGORITHM;
    case Hash::kSha384: return BCRYPT_SHA384_ALGORITHM;
    case Hash::kSha512: return BCRYPT_SHA512_ALGORITHM;
  }
  return nullptr;
}

// The process's providers, opened on first use.
struct Providers {
  BCRYPT_ALG_HANDLE hash[6] = {};
  BCRYPT_ALG_HANDLE hmac[6] = {};
  BCRYPT_ALG_HANDLE des = nullptr;     // single DES in CBC mode, or null
  BCRYPT_ALG_HANDLE des3 = nullptr;    // 3DES in CBC mode
  BCRYPT_ALG_HANDLE aesCfb = nullptr;  // AES in CFB mode
  BCRYPT_ALG_HANDLE aesEcb = nullptr;  // AES in ECB mode

  Providers() {
    for (int i = 0; i < 6; ++i) {
      const wchar_t* name = HashName(static_cast<Hash>(i));
      if (name == nullptr) continue;
      if (!Ok(BCryptOpenAlgorithmProvider(&hash[i], name, nullptr, 0))) hash[i] = nullptr;
      if (!Ok(BCryptOpenAlgorithmProvider(&hmac[i], name, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        hmac[i] = nullptr;
      }
    }
    des = Cipher(BCRYPT_DES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
    des3 = Cipher(BCRYPT_3DES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
    aesCfb = Cipher(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CFB);
    aesEcb = Cipher(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_ECB);
  }

  static BCRYPT_ALG_HANDLE Cipher(const wchar_t* name, const wchar_t* mode) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!Ok(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0))) return nullptr;
    const ULONG size = static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t));
    if (!Ok(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)), size, 0))) {
      BCryptCloseAlgorithmProvider(handle, 0);
      return nullptr;
    }
    return handle;
  }
};

Providers& Get() {
  static Providers providers;
  return providers;
}

// A symmetric key object, destroyed with its scope.
struct Key {
  BCRYPT_KEY_HANDLE handle = nullptr;
  Key(BCRYPT_ALG_HANDLE algorithm, const uint8_t* secret, size_t size) {
    if (algorithm == nullptr ||
        !Ok(BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(secret),
                                       static_cast<ULONG>(size), 0))) {
      handle = nullptr;
    }
  }
  ~Key() {
    if (handle != nullptr) BCryptDestroyKey(handle);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
};

// Encrypts or decrypts |size| octets (whole blocks) under |key| with a copy
// of |iv| (CNG updates the IV it is given).
bool Run(BCRYPT_KEY_HANDLE key, bool encrypt, const uint8_t* iv, size_t ivSize, const uint8_t* in,
         size_t size, uint8_t* out) {
  uint8_t vector[16];
  if (iv != nullptr) std::memcpy(vector, iv, ivSize);
  ULONG written = 0;
  PUCHAR input = const_cast<PUCHAR>(in);
  NTSTATUS status =
      encrypt ? BCryptEncrypt(key, input, static_cast<ULONG>(size), nullptr,
                              iv != nullptr ? vector : nullptr, static_cast<ULONG>(ivSize), out,
                              static_cast<ULONG>(size), &written, 0)
              : BCryptDecrypt(key, input, static_cast<ULONG>(size), nullptr,
                              iv != nullptr ? vector : nullptr, static_cast<ULONG>(ivSize), out,
                              static_cast<ULONG>(size), &written, 0);
  return Ok(status) && written == size;
}

class CngHasher final : public Hasher {
 public:
  explicit CngHasher(BCRYPT_HASH_HANDLE handle) : handle_(handle) {}
  ~CngHasher() override { BCryptDestroyHash(handle_); }
  bool Update(const uint8_t* data, size_t size) override {
    return Ok(BCryptHashData(handle_, const_cast<PUCHAR>(data), static_cast<ULONG>(size), 0));
  }
  bool Final(uint8_t* out) override {
    ULONG size = 0;
    ULONG got = 0;
    if (!Ok(BCryptGetProperty(handle_, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&size),
                              sizeof size, &got, 0))) {
      return false;
    }
    return Ok(BCryptFinishHash(handle_, out, size, 0));
  }

 private:
  BCRYPT_HASH_HANDLE handle_;
};

std::unique_ptr<Hasher> Open(BCRYPT_ALG_HANDLE algorithm, const uint8_t* key, size_t keySize) {
  if (algorithm == nullptr) return nullptr;
  BCRYPT_HASH_HANDLE handle = nullptr;
  if (!Ok(BCryptCreateHash(algorithm, &handle, nullptr, 0, const_cast<PUCHAR>(key),
                           static_cast<ULONG>(keySize), 0))) {
    return nullptr;
  }
  return std::make_unique<CngHasher>(handle);
}

bool OneShot(std::unique_ptr<Hasher> hasher, const uint8_t* data, size_t size, uint8_t* out) {
  return hasher != nullptr && hasher->Update(data, size) && hasher->Final(out);
}

}  // namespace

std::unique_ptr<Hasher> NewHasher(Hash hash) {
  return Open(Get().hash[static_cast<int>(hash)], nullptr, 0);
}

bool Digest(Hash hash, const uint8_t* data, size_t size, uint8_t* out) {
  return OneShot(NewHasher(hash), data, size, out);
}

bool Hmac(Hash hash, const uint8_t* key, size_t keySize, const uint8_t* data, size_t size,
          uint8_t* out) {
  return OneShot(Open(Get().hmac[static_cast<int>(hash)], key, keySize), data, size, out);
}

bool DesCbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t size,
            uint8_t* out) {
  if (size % 8 != 0) return false;
  Providers& p = Get();
  if (p.des != nullptr) {
    Key single(p.des, key, 8);
    if (single.handle != nullptr) return Run(single.handle, encrypt, iv, 8, in, size, out);
  }
  uint8_t triple[24];
  for (int i = 0; i < 3; ++i) std::memcpy(triple + 8 * i, key, 8);
  Key des3(p.des3, triple, sizeof triple);
  SecureZeroMemory(triple, sizeof triple);
  return des3.handle != nullptr && Run(des3.handle, encrypt, iv, 8, in, size, out);
}

bool AesCfb(bool encrypt, const uint8_t* key, size_t keySize, const uint8_t* iv, const uint8_t* in,
            size_t size, uint8_t* out) {
  if (keySize != 16 && keySize != 24 && keySize != 32) return false;
  if (size == 0) return true;
  Providers& p = Get();
  // CFB over whole blocks: the last block is padded with zeros and cut
  // after, which leaves the octets before it as they are.
  const size_t whole = (size + 15) / 16 * 16;
  std::vector<uint8_t> buffer(whole, 0);
  std::memcpy(buffer.data(), in, size);
  {
    Key cfb(p.aesCfb, key, keySize);
    DWORD block = 16;
    if (cfb.handle != nullptr &&
        Ok(BCryptSetProperty(cfb.handle, BCRYPT_MESSAGE_BLOCK_LENGTH,
                             reinterpret_cast<PUCHAR>(&block), sizeof block, 0)) &&
        Run(cfb.handle, encrypt, iv, 16, buffer.data(), whole, buffer.data())) {
      std::memcpy(out, buffer.data(), size);
      return true;
    }
  }
  // CFB-128 over ECB: each block is the previous ciphertext block (the IV
  // first) encrypted, XORed with the input.
  Key ecb(p.aesEcb, key, keySize);
  if (ecb.handle == nullptr) return false;
  uint8_t feedback[16];
  std::memcpy(feedback, iv, 16);
  for (size_t offset = 0; offset < size; offset += 16) {
    uint8_t stream[16];
    if (!Run(ecb.handle, true, nullptr, 0, feedback, 16, stream)) return false;
    const size_t n = size - offset < 16 ? size - offset : 16;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t c = encrypt ? static_cast<uint8_t>(in[offset + i] ^ stream[i]) : in[offset + i];
      out[offset + i] = static_cast<uint8_t>(in[offset + i] ^ stream[i]);
      feedback[i] = c;
    }
  }
  return true;
}

bool Random(uint8_t* out, size_t size) {
  return Ok(
      BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

}  // namespace snmp_client::crypto
