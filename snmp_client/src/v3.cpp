/*
 * Turns SNMPv3 messages into octets and back, derives the keys of a user at an engine, and signs
 * and encrypts with them. To send, the output of EncodeScopedPdu goes through Encrypt if privacy
 * is wanted, then into EncodeMessage with zeros in the digest's place, and Authenticate comes last
 * because the digest covers the whole message. To receive, DecodeReceived splits the datagram, and
 * Verify, Decrypt and DecodeScopedPdu follow in that order. Keys come from PassphraseToKey, then
 * LocalizeKey and, for privacy, PrivKey. The offset of the digest in the datagram ties the codec
 * to the digest step.
 */
#include "v3.h"

#include <algorithm>
#include <cstring>

namespace snmp_client::v3 {

namespace {

using ber::Reader;

// The content octets of |in|'s next TLV, which must carry |tag|, as a
// string; advances |in|.
Error Octets(Reader& in, std::string& out) { return ber::DecodeOctets(in, out); }

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Most significant octet first, whatever the host's byte order: 123456 (0x0001e240) becomes 00 01
// e2 40. |out| needs room for 4 octets.
void PutUint32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Compares without an early exit, so that the time taken says nothing of
// where a forged digest first differs.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  uint8_t difference = 0;
  // A differing bit, once set in |difference|, stays set, so the result is zero when no octet
  // differed.
  for (size_t i = 0; i < size; ++i) difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

// Overwrites a secret before its memory is given back.
void Wipe(Bytes& bytes) {
  // Volatile, as plain stores to memory about to be given up could be optimised away.
  volatile uint8_t* p = bytes.data();
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
  bytes.clear();
}

}  // namespace

// Works from the outer SEQUENCE inwards. The datagram, the header and the security parameters must
// each be used up, so no stray octets pass between fields. |message| is filled while reading and
// may be half filled after an error, so use it after kNone only.
Error DecodeReceived(const uint8_t* data, size_t size, Received& message) {
  Reader in(data, size);
  Reader content;
  Error error = ber::DecodeExpected(in, ber::kTagSequence, content);
  if (error != Error::kNone) return error;
  if (!in.empty()) return Error::kTrailingBytes;
  int32_t version = 0;
  if ((error = ber::DecodeInteger(content, version)) != Error::kNone) return error;
  if (version != kVersion) return Error::kBadVersion;

  Reader header;
  if ((error = ber::DecodeExpected(content, ber::kTagSequence, header)) != Error::kNone) {
    return error;
  }
  std::string flags;
  int32_t model = 0;
  if ((error = ber::DecodeInteger(header, message.msgId)) != Error::kNone ||
      (error = ber::DecodeInteger(header, message.maxSize)) != Error::kNone ||
      (error = Octets(header, flags)) != Error::kNone ||
      (error = ber::DecodeInteger(header, model)) != Error::kNone) {
    return error;
  }
  if (!header.empty()) return Error::kTrailingBytes;
  // RFC 3412 6: msgID 0..2^31-1, msgMaxSize 484..2^31-1, one flags octet;
  // privacy without authentication is invalid (7.2 step 5).
  if (message.msgId < 0 || message.maxSize < 484 || flags.size() != 1) return Error::kBadValue;
  message.flags = static_cast<uint8_t>(flags[0]);
  // The mask leaves the reportable flag out of the test: 0x02 and 0x06 are refused, while 0x01,
  // 0x03 and 0x04 pass.
  if ((message.flags & (kFlagAuth | kFlagPriv)) == kFlagPriv) return Error::kBadValue;
  if (model != kSecurityModelUsm) return Error::kBadValue;

  Reader security;
  if ((error = ber::DecodeExpected(content, ber::kTagOctets, security)) != Error::kNone) {
    return error;
  }
  // The security parameters are a SEQUENCE wrapped in an OCTET STRING, hence two readers, each
  // checked for leftovers.
  Reader usm;
  if ((error = ber::DecodeExpected(security, ber::kTagSequence, usm)) != Error::kNone) return error;
  if (!security.empty()) return Error::kTrailingBytes;
  UsmParameters& p = message.usm;
  if ((error = Octets(usm, p.engineId)) != Error::kNone ||
      (error = ber::DecodeInteger(usm, p.boots)) != Error::kNone ||
      (error = ber::DecodeInteger(usm, p.time)) != Error::kNone ||
      (error = Octets(usm, p.user)) != Error::kNone) {
    return error;
  }
  // Read apart from the chain above because the offset must be taken before privParameters moves
  // the reader on. With the reader at offset 70 behind a 12-octet digest, authOffset is 58.
  if ((error = Octets(usm, p.authParameters)) != Error::kNone) return error;
  // The digest's place in the datagram, for Verify: its content ends where
  // the reader now stands.
  message.authOffset = static_cast<size_t>(usm.data - data) - p.authParameters.size();
  if ((error = Octets(usm, p.privParameters)) != Error::kNone) return error;
  if (!usm.empty()) return Error::kTrailingBytes;
  // RFC 3414 2.4: engine ID of at most 32 octets, user of at most 32.
  if (p.boots < 0 || p.time < 0 || p.engineId.size() > 32 || p.user.size() > 32) {
    return Error::kBadValue;
  }

  if ((message.flags & kFlagPriv) != 0) {
    if ((error = Octets(content, message.data)) != Error::kNone) return error;
  } else {
    // The scoped PDU's whole TLV, decoded once its digest is checked.
    Reader start = content;
    Reader scoped;
    if ((error = ber::DecodeExpected(content, ber::kTagSequence, scoped)) != Error::kNone) {
      return error;
    }
    // |start| kept the position from before DecodeExpected moved |content| past the TLV, so the
    // difference is the TLV with its tag and length, which DecodeScopedPdu needs. |scoped| serves
    // to check the tag and find the end.
    message.data.assign(reinterpret_cast<const char*>(start.data),
                        static_cast<size_t>(content.data - start.data));
  }
  return content.empty() ? Error::kNone : Error::kTrailingBytes;
}

// DES works on whole blocks, so a 45-octet scoped PDU comes back from Decrypt as 48 octets, with 3
// left over in |in|. |padded| excuses those; leftovers inside the SEQUENCE are refused either way.
Error DecodeScopedPdu(const uint8_t* data, size_t size, bool padded, ScopedPdu& scoped) {
  Reader in(data, size);
  Reader content;
  Error error = ber::DecodeExpected(in, ber::kTagSequence, content);
  if (error != Error::kNone) return error;
  if (!padded && !in.empty()) return Error::kTrailingBytes;
  if ((error = Octets(content, scoped.contextEngineId)) != Error::kNone ||
      (error = Octets(content, scoped.contextName)) != Error::kNone ||
      (error = ber::DecodePdu(content, scoped.pdu)) != Error::kNone) {
    return error;
  }
  return content.empty() ? Error::kNone : Error::kTrailingBytes;
}

// The body is encoded first because the header needs its length. The TLV is appended to |out|,
// which is left as it was when the PDU cannot be encoded.
Error EncodeScopedPdu(const ScopedPdu& scoped, Bytes& out) {
  Bytes body;
  ber::EncodeOctets(scoped.contextEngineId.data(), scoped.contextEngineId.size(), body);
  ber::EncodeOctets(scoped.contextName.data(), scoped.contextName.size(), body);
  // SNMPv3 carries the SNMPv2 PDUs (RFC 3416), with their value types.
  Error error = ber::EncodePdu(scoped.pdu, 1, body);
  if (error != Error::kNone) return error;
  ber::EncodeHeader(ber::kTagSequence, body.size(), out);
  Append(out, body);
  return Error::kNone;
}

// Encodes the parts separately and then joins them, since a header needs the length of what
// follows it. |flags| and |msgData| must agree: kFlagPriv decides how the data is wrapped, but
// nothing is encrypted here. Earlier content of |out| is dropped, and |authOffset| may be null.
Error EncodeMessage(int32_t msgId, uint8_t flags, const UsmParameters& usm, const Bytes& msgData,
                    Bytes& out, size_t* authOffset) {
  Bytes header;
  {
    Bytes body;
    ber::EncodeInteger(msgId, body);
    ber::EncodeInteger(kMaxMessageSize, body);
    ber::EncodeOctets(&flags, 1, body);
    ber::EncodeInteger(kSecurityModelUsm, body);
    ber::EncodeHeader(ber::kTagSequence, body.size(), header);
    Append(header, body);
  }
  // The security parameters, and where the digest stands in them.
  Bytes security;
  size_t authInSecurity = 0;
  {
    Bytes body;
    ber::EncodeOctets(usm.engineId.data(), usm.engineId.size(), body);
    ber::EncodeInteger(usm.boots, body);
    ber::EncodeInteger(usm.time, body);
    ber::EncodeOctets(usm.user.data(), usm.user.size(), body);
    ber::EncodeOctets(usm.authParameters.data(), usm.authParameters.size(), body);
    // The digest is the last thing in |body| at this moment, so a 34-octet body ending in a
    // 12-octet digest gives 22. Adding privParameters first would spoil the sum.
    const size_t authInBody = body.size() - usm.authParameters.size();
    ber::EncodeOctets(usm.privParameters.data(), usm.privParameters.size(), body);
    Bytes sequence;
    ber::EncodeHeader(ber::kTagSequence, body.size(), sequence);
    Bytes octets;
    ber::EncodeHeader(ber::kTagOctets, sequence.size() + body.size(), octets);
    // Two headers stand in front of the body: with 2 octets each, 22 becomes 26.
    authInSecurity = octets.size() + sequence.size() + authInBody;
    Append(security, octets);
    Append(security, sequence);
    Append(security, body);
  }
  Bytes data;
  if ((flags & kFlagPriv) != 0) {
    // Ciphertext needs an OCTET STRING header, while a plaintext scoped PDU brings its own;
    // DecodeReceived makes the same distinction.
    ber::EncodeOctets(msgData.data(), msgData.size(), data);
  } else {
    data = msgData;
  }
  Bytes version;
  ber::EncodeInteger(kVersion, version);
  const size_t length = version.size() + header.size() + security.size() + data.size();
  out.clear();
  ber::EncodeHeader(ber::kTagSequence, length, out);
  // Taken while |out| holds just the outer header. After the appends below, the version and header
  // would be counted twice.
  const size_t securityStart = out.size() + version.size() + header.size();
  Append(out, version);
  Append(out, header);
  Append(out, security);
  Append(out, data);
  if (authOffset != nullptr) *authOffset = securityStart + authInSecurity;
  return Error::kNone;
}

// ---- keys -------------------------------------------------------------------

crypto::Hash HashOf(AuthProtocol protocol) {
  switch (protocol) {
    case AuthProtocol::kMd5: return crypto::Hash::kMd5;
    case AuthProtocol::kSha224: return crypto::Hash::kSha224;
    case AuthProtocol::kSha256: return crypto::Hash::kSha256;
    case AuthProtocol::kSha384: return crypto::Hash::kSha384;
    case AuthProtocol::kSha512: return crypto::Hash::kSha512;
    // kNone gets SHA-1 too, so the result does not tell whether authentication is in use.
    // Authenticate and Verify ask DigestLength first and stop at 0.
    case AuthProtocol::kNone:
    case AuthProtocol::kSha1: break;
  }
  return crypto::Hash::kSha1;
}

// Shorter than the hash's own output, because the HMAC is cut for the message: SHA-256 yields 32
// octets, of which 24 are sent.
size_t DigestLength(AuthProtocol protocol) {
  switch (protocol) {
    case AuthProtocol::kNone: return 0;
    case AuthProtocol::kMd5:
    case AuthProtocol::kSha1: return 12;
    case AuthProtocol::kSha224: return 16;
    case AuthProtocol::kSha256: return 24;
    case AuthProtocol::kSha384: return 32;
    case AuthProtocol::kSha512: return 48;
  }
  return 0;
}

size_t PrivKeyLength(PrivProtocol protocol) {
  switch (protocol) {
    case PrivProtocol::kNone: return 0;
    case PrivProtocol::kDes:
    case PrivProtocol::kAes128: return 16;
    case PrivProtocol::kAes192: return 24;
    case PrivProtocol::kAes256: return 32;
  }
  return 0;
}

bool PassphraseToKey(crypto::Hash hash, const std::string& passphrase, Bytes& ku) {
  if (passphrase.empty()) return false;
  auto hasher = crypto::NewHasher(hash);
  if (hasher == nullptr) return false;
  // 1048576 octets in blocks of 64, the passphrase repeated across them.
  constexpr size_t kTotal = 1048576;
  Bytes block(64);
  // Runs on across blocks instead of restarting: after 64 octets of the 10-octet "maplesyrup", the
  // second block starts at its fifth letter. The check for an empty passphrase keeps the modulo
  // below from dividing by zero.
  size_t index = 0;
  for (size_t count = 0; count < kTotal; count += block.size()) {
    for (uint8_t& octet : block)
      octet = static_cast<uint8_t>(passphrase[index++ % passphrase.size()]);
    if (!hasher->Update(block.data(), block.size())) return false;
  }
  // The last block still holds the passphrase in clear.
  Wipe(block);
  ku.assign(crypto::DigestSize(hash), 0);
  return hasher->Final(ku.data());
}

// Mixing in the engine ID gives the same user a different key at each engine. With MD5 and a
// 12-octet engine ID, 16 + 12 + 16 = 44 octets are hashed.
bool LocalizeKey(crypto::Hash hash, const Bytes& ku, const std::string& engineId, Bytes& kul) {
  Bytes input = ku;
  input.insert(input.end(), engineId.begin(), engineId.end());
  Append(input, ku);
  kul.assign(crypto::DigestSize(hash), 0);
  bool ok = crypto::Digest(hash, input.data(), input.size(), kul.data());
  // Wiped before returning, on failure too, since it holds Ku twice.
  Wipe(input);
  return ok;
}

// |hash| must be the one that made |kul|, as it also does the extending.
bool PrivKey(crypto::Hash hash, PrivProtocol priv, const Bytes& kul, Bytes& key) {
  const size_t need = PrivKeyLength(priv);
  if (need == 0 || kul.empty()) return false;
  key = kul;
  Bytes more(crypto::DigestSize(hash));
  // Each round hashes the whole key so far. MD5's 16 octets reach the 32 of AES-256 in one round;
  // SHA-1's 20 grow to 40 and are cut to 32 below.
  while (key.size() < need) {
    if (!crypto::Digest(hash, key.data(), key.size(), more.data())) return false;
    key.insert(key.end(), more.begin(), more.end());
  }
  Wipe(more);
  key.resize(need);
  return true;
}

// The HMAC runs over the whole message with zeros in the digest field, then its first |length|
// octets replace them. A change to the message after this makes Verify fail.
bool Authenticate(const Keys& keys, Bytes& message, size_t authOffset) {
  const size_t length = DigestLength(keys.auth);
  if (length == 0 || authOffset + length > message.size()) return false;
  const crypto::Hash hash = HashOf(keys.auth);
  Bytes mac(crypto::DigestSize(hash));
  if (!crypto::Hmac(hash, keys.authKey.data(), keys.authKey.size(), message.data(), message.size(),
                    mac.data())) {
    return false;
  }
  std::memcpy(message.data() + authOffset, mac.data(), length);
  return true;
}

bool Verify(const Keys& keys, const uint8_t* message, size_t size, size_t authOffset,
            const std::string& digest) {
  const size_t length = DigestLength(keys.auth);
  // SameBytes reads |length| octets from both sides, so a digest of another length must stop here.
  // A length of 0 would match without comparing an octet.
  if (length == 0 || digest.size() != length || authOffset + length > size) return false;
  Bytes copy(message, message + size);
  // The sender hashed the message with zeros here, so the same is done in a copy and the caller's
  // datagram stays as received.
  std::fill(copy.begin() + static_cast<std::ptrdiff_t>(authOffset),
            copy.begin() + static_cast<std::ptrdiff_t>(authOffset + length), 0);
  const crypto::Hash hash = HashOf(keys.auth);
  Bytes mac(crypto::DigestSize(hash));
  if (!crypto::Hmac(hash, keys.authKey.data(), keys.authKey.size(), copy.data(), copy.size(),
                    mac.data())) {
    return false;
  }
  return SameBytes(mac.data(), reinterpret_cast<const uint8_t*>(digest.data()), length);
}

namespace {

// The IV of an AES message (RFC 3826 3.1.2.1): boots, time, salt.
void AesIv(int32_t boots, int32_t time, const uint8_t* salt, uint8_t* iv) {
  // Boots 3, time 123456 and salt 0102030405060708 give 00000003 0001e240 0102030405060708. The
  // receiver rebuilds this from the message's own fields.
  PutUint32(iv, static_cast<uint32_t>(boots));
  PutUint32(iv + 4, static_cast<uint32_t>(time));
  std::memcpy(iv + 8, salt, 8);
}

}  // namespace

// The caller must pass a new salt for each message under one key, since a repeated IV lets two
// ciphertexts be compared. |privParameters| is set on success only.
bool Encrypt(const Keys& keys, int32_t boots, int32_t time, uint64_t salt, const Bytes& plain,
             Bytes& cipher, std::string& privParameters) {
  uint8_t saltBytes[8];
  if (keys.priv == PrivProtocol::kDes) {
    // RFC 3414 8.1.1.1: the salt is the engine's boots and a local
    // integer; the IV the pre-IV (last 8 octets of the key) XOR the salt.
    if (keys.privKey.size() != 16) return false;
    PutUint32(saltBytes, static_cast<uint32_t>(boots));
    // Just the low 32 bits of |salt| are used: 0x0102030405060708 with boots 3 sends 00000003
    // 05060708.
    PutUint32(saltBytes + 4, static_cast<uint32_t>(salt));
    uint8_t iv[8];
    // Octets 0 to 7 of the key go to DES itself; 8 to 15 are the pre-IV.
    for (int i = 0; i < 8; ++i) iv[i] = static_cast<uint8_t>(keys.privKey[8 + i] ^ saltBytes[i]);
    // Padded to whole blocks; the receiver reads the scoped PDU's own length.
    Bytes padded = plain;
    // Rounds up to a multiple of 8: 45 octets become 48, and 48 stay 48.
    padded.resize((plain.size() + 7) / 8 * 8, 0);
    cipher.assign(padded.size(), 0);
    if (!crypto::DesCbc(true, keys.privKey.data(), iv, padded.data(), padded.size(),
                        cipher.data())) {
      return false;
    }
  } else {
    // For kNone the expected length is 0, which an empty key would meet; the second test refuses
    // it.
    if (keys.privKey.size() != PrivKeyLength(keys.priv) || keys.privKey.empty()) return false;
    for (int i = 0; i < 8; ++i) saltBytes[i] = static_cast<uint8_t>(salt >> (56 - 8 * i));
    uint8_t iv[16];
    AesIv(boots, time, saltBytes, iv);
    // CFB needs no padding, so the ciphertext is as long as the plaintext.
    cipher.assign(plain.size(), 0);
    if (!crypto::AesCfb(true, keys.privKey.data(), keys.privKey.size(), iv, plain.data(),
                        plain.size(), cipher.data())) {
      return false;
    }
  }
  privParameters.assign(reinterpret_cast<const char*>(saltBytes), 8);
  return true;
}

// Cannot tell a wrong key from the right one: it may return true with garbage, which
// DecodeScopedPdu then has to refuse. Call Verify first, so that a forged message is not
// decrypted.
bool Decrypt(const Keys& keys, int32_t boots, int32_t time, const std::string& privParameters,
             const std::string& cipher, Bytes& plain) {
  // RFC 3414 8.3.2 and RFC 3826 3.1.4: the salt is 8 octets.
  if (privParameters.size() != 8) return false;
  const auto* salt = reinterpret_cast<const uint8_t*>(privParameters.data());
  const auto* in = reinterpret_cast<const uint8_t*>(cipher.data());
  plain.assign(cipher.size(), 0);
  if (keys.priv == PrivProtocol::kDes) {
    if (keys.privKey.size() != 16 || cipher.size() % 8 != 0) return false;
    uint8_t iv[8];
    for (int i = 0; i < 8; ++i) iv[i] = static_cast<uint8_t>(keys.privKey[8 + i] ^ salt[i]);
    // An empty ciphertext succeeds with an empty |plain|, without calling the cipher.
    return cipher.empty() ||
           crypto::DesCbc(false, keys.privKey.data(), iv, in, cipher.size(), plain.data());
  }
  if (keys.privKey.size() != PrivKeyLength(keys.priv) || keys.privKey.empty()) return false;
  uint8_t iv[16];
  AesIv(boots, time, salt, iv);
  return crypto::AesCfb(false, keys.privKey.data(), keys.privKey.size(), iv, in, cipher.size(),
                        plain.data());
}

Report ReportOf(const Pdu& report) {
  if (report.get_vb_count() == 0) return Report::kOther;
  // usmStats (RFC 3414 5): 1.3.6.1.6.3.15.1.1.N.0.
  static const Oid kUsmStats("1.3.6.1.6.3.15.1.1");
  const Oid& oid = report[0].get_oid();
  if (!oid.starts_with(kUsmStats) || oid.len() < kUsmStats.len() + 1) return Report::kOther;
  // The prefix has 9 numbers, so index 9 is the counter's: 1.3.6.1.6.3.15.1.1.2.0 gives 2, a time
  // window report. The length test above guards this read; what follows the counter is not looked
  // at.
  switch (oid[kUsmStats.len()]) {
    case 1: return Report::kUnsupportedSecurityLevel;
    case 2: return Report::kNotInTimeWindow;
    case 3: return Report::kUnknownUser;
    case 4: return Report::kUnknownEngineId;
    case 5: return Report::kWrongDigest;
    case 6: return Report::kDecryptionError;
    default: return Report::kOther;
  }
}

}  // namespace snmp_client::v3
