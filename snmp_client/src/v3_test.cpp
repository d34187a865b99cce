// SNMPv3 building blocks: the platform's hashes and ciphers against
// published vectors, key localisation (RFC 3414 A.3) and its SHA-2 and
// extended-key forms, and a message's digest and encryption through the
// codec, including what a tampered message does.
#include "v3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace snmp_client;
using crypto::Hash;

// Two digits make one octet; an odd last digit is dropped. std::stoi throws when a pair does not
// start with a hex digit.
ber::Bytes Hex(const std::string& hex) {
  ber::Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Writes lowercase, high digit first, so expected values in the tables must be lowercase too:
// octet 0x4f gives "4f".
std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}
std::string ToHex(const ber::Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

// CNG has no SHA-224; the Windows build says so rather than pass.
#define SKIP_IF_NO_SHA224(hash)                                               \
  if ((hash) == Hash::kSha224 && crypto::NewHasher(Hash::kSha224) == nullptr) \
  GTEST_SKIP() << "the platform has no SHA-224"

// One row per hash. |ku| and |kul| form a chain, the second being derived from the first, so a
// fault in stretching the passphrase shows in both while one in localising shows in |kul| alone.
struct HashCase {
  Hash hash;
  const char* hmac;  // RFC 2202 / RFC 4231 test case 2
  const char* ku;    // "maplesyrup" (RFC 3414 A.3 for MD5 and SHA-1)
  const char* kul;   // at engine 000000000000000000000002
};

// The values are full, uncut digests: 32 hex digits for MD5 and 128 for SHA-512. A row added here
// is run by HashTest without further changes.
const HashCase kHashes[] = {
    {Hash::kMd5, "750c783e6ab0b503eaa86e310a5db738", "9faf3283884e92834ebc9847d8edd963",
     "526f5eed9fcce26f8964c2930787d82b"},
    {Hash::kSha1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
     "9fb5cc0381497b3793528939ff788d5d79145211", "6695febc9288e36282235fc7151f128497b38f3f"},
    {Hash::kSha224, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44",
     "282a5867ee9aac639ad59df9572c7d3ac0fbc13a905b6df07dbbf00b",
     "0bd8827c6e29f8065e08e09237f177e410f69b90e1782be682075674"},
    {Hash::kSha256, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
     "ab51014d1e077f6017df2b12bee5f5aa72993177e9bb569c4dff5a4ca0b4afac",
     "8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b"},
    {Hash::kSha384,
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab2"
     "1649",
     "e06eccdf2c68a06ed034723c9c26e0db3b669e1e2efed49150b55377a2e98f383c86fb836857444654b287c93f51"
     "ff64",
     "3b298f16164a11184279d5432bf169e2d2a48307de02b3d3f7e2b4f36eb6f0455a53689a3937eea07319a633d2cc"
     "ba78"},
    {Hash::kSha512,
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0"
     "e6fdcaeab1a34d4a6b4b636e070a38bce737",
     "7e4396de5aadc77be853819b98c9406265b3a9c37cc3176569847a4e4f6fba63dd3a73d04924d31a63f95a601f93"
     "85af6be4ed1b37f87d040f7c6ed6f8d38a91",
     "22a5a36cedfcc085807a128d7bc6c2382167ad6c0dbc5fdff856740f3d84c099ad1ea87a8db096714d9788bd5440"
     "47c9021e4229ce27e4c0a69250adfcffbb0b"},
};

class HashTest : public ::testing::TestWithParam<HashCase> {};

// Checks the platform's HMAC on its own, then feeds the computed Ku into LocalizeKey as a session
// would. The ASSERTs stop the test where a later step would work on output that was not produced.
TEST_P(HashTest, HmacAndKeyLocalisationMatchTheVectors) {
  const HashCase& c = GetParam();
  // Must stand in the test body itself, since GTEST_SKIP returns from the function it is written
  // in.
  SKIP_IF_NO_SHA224(c.hash);
  const std::string key = "Jefe", data = "what do ya want for nothing?";
  std::vector<uint8_t> mac(crypto::DigestSize(c.hash));
  ASSERT_TRUE(crypto::Hmac(c.hash, reinterpret_cast<const uint8_t*>(key.data()), key.size(),
                           reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac.data()));
  EXPECT_EQ(ToHex(mac.data(), mac.size()), c.hmac);

  ber::Bytes ku, kul;
  ASSERT_TRUE(v3::PassphraseToKey(c.hash, "maplesyrup", ku));
  EXPECT_EQ(ToHex(ku), c.ku);
  const ber::Bytes engine = Hex("000000000000000000000002");
  // Built from a pair of iterators because the engine ID starts with zero octets, where a C string
  // would end.
  ASSERT_TRUE(v3::LocalizeKey(c.hash, ku, std::string(engine.begin(), engine.end()), kul));
  EXPECT_EQ(ToHex(kul), c.kul);
}

INSTANTIATE_TEST_SUITE_P(Hashes, HashTest, ::testing::ValuesIn(kHashes));

// Covers the three paths through PrivKey: a Kul that fits exactly, one that is too long and one
// that is too short.
TEST(PrivKeyTest, CutOrExtendedToTheCipher) {
  // Kul of "maplesyrup" above; extended by hashing what the key holds so far.
  const ber::Bytes md5 = Hex("526f5eed9fcce26f8964c2930787d82b");
  const ber::Bytes sha1 = Hex("6695febc9288e36282235fc7151f128497b38f3f");
  // |kul| is a reference, so |md5| and |sha1| must outlive the table.
  struct {
    Hash hash;
    const ber::Bytes& kul;
    PrivProtocol priv;
    const char* key;
  } cases[] = {
      {Hash::kMd5, md5, PrivProtocol::kDes, "526f5eed9fcce26f8964c2930787d82b"},
      {Hash::kSha1, sha1, PrivProtocol::kAes128, "6695febc9288e36282235fc7151f1284"},
      {Hash::kMd5, md5, PrivProtocol::kAes256,
       "526f5eed9fcce26f8964c2930787d82bfa24a92467426c2f4b09192be10dfaec"},
      {Hash::kMd5, md5, PrivProtocol::kAes192, "526f5eed9fcce26f8964c2930787d82bfa24a92467426c2f"},
      {Hash::kSha1, sha1, PrivProtocol::kAes256,
       "6695febc9288e36282235fc7151f128497b38f3f505e07eb9af25568fa1f5dbe"},
  };
  // MD5's 16 octets fit DES as they are, and SHA-1's 20 are cut to 16 for AES-128. For AES-192 and
  // AES-256 the MD5 key is first extended to 32 octets, so the 24-octet key is the start of the
  // 32-octet one.
  for (const auto& c : cases) {
    ber::Bytes key;
    ASSERT_TRUE(v3::PrivKey(c.hash, c.priv, c.kul, key));
    EXPECT_EQ(ToHex(key), c.key) << PrivProtocolName(c.priv);
  }
}

// Calls the crypto layer directly, with fixed keys and IVs, so that a failure here points at the
// platform wrapper and not at Encrypt or Decrypt.
TEST(CipherTest, AesCfb128AndDesCbcMatchTheVectors) {
  // NIST SP 800-38A F.3.13 and F.3.17 (CFB128-AES128, -AES256), cut to 20
  // octets so that a partial last block is exercised.
  const ber::Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  const ber::Bytes plain = Hex("6bc1bee22e409f96e93d7e117393172aae2d8a57");
  struct {
    const char* key;
    const char* cipher;
  } aes[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3b3fd92eb72dad20333449f8e83cfb4ac8a64537"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "dc7e84bfda79164b7ecd8486985d386039ffed14"},
  };
  for (const auto& c : aes) {
    const ber::Bytes key = Hex(c.key);
    // Sized beforehand because the ciphers write through a plain pointer. In CFB the output is as
    // long as the input, here one block of 16 octets and 4 more.
    ber::Bytes out(plain.size()), back(plain.size());
    ASSERT_TRUE(crypto::AesCfb(true, key.data(), key.size(), iv.data(), plain.data(), plain.size(),
                               out.data()));
    EXPECT_EQ(ToHex(out), c.cipher);
    ASSERT_TRUE(crypto::AesCfb(false, key.data(), key.size(), iv.data(), out.data(), out.size(),
                               back.data()));
    EXPECT_EQ(back, plain);
  }
  // The classic DES example (key 133457799BBCDFF1), two blocks in CBC.
  const ber::Bytes key = Hex("133457799bbcdff1"), zero(8, 0);
  // Two equal blocks under a zero IV: the first encrypts as the single-block example does, while
  // the second is mixed with the first one's ciphertext and must come out different.
  const ber::Bytes block = Hex("0123456789abcdef0123456789abcdef");
  ber::Bytes out(16), back(16);
  ASSERT_TRUE(crypto::DesCbc(true, key.data(), zero.data(), block.data(), 16, out.data()));
  EXPECT_EQ(ToHex(out).substr(0, 16), "85e813540f0ab405");
  EXPECT_NE(ToHex(out).substr(16), "85e813540f0ab405");  // chained, not ECB
  ASSERT_TRUE(crypto::DesCbc(false, key.data(), zero.data(), out.data(), 16, back.data()));
  EXPECT_EQ(back, block);
  // 12 octets are not a whole number of 8-octet blocks, so the wrapper has to refuse them.
  EXPECT_FALSE(crypto::DesCbc(true, key.data(), zero.data(), block.data(), 12, out.data()));
}

// A message built as the session builds one, taken apart as a reply is.
struct Built {
  ber::Bytes bytes;
  // Kept beside the message so that a test can change a key without touching the octets, or the
  // other way round.
  v3::Keys keys;
};

// Follows the order a sender needs: keys, scoped PDU, encryption, outer message, digest.
// Encryption comes before the digest, which covers the ciphertext. The checks are EXPECTs because
// ASSERT works only in functions returning void.
Built BuildMessage(AuthProtocol auth, PrivProtocol priv) {
  Built built;
  const std::string engine = "\x80\x00\x1f\x88\x04test-engine";
  built.keys.auth = auth;
  built.keys.priv = priv;
  ber::Bytes ku, kul;
  const Hash hash = v3::HashOf(auth);
  EXPECT_TRUE(v3::PassphraseToKey(hash, "authentication-phrase", ku));
  EXPECT_TRUE(v3::LocalizeKey(hash, ku, engine, built.keys.authKey));
  if (priv != PrivProtocol::kNone) {
    // Reuses |ku|, which is safe to overwrite because the authentication key has been localised by
    // now. Privacy keys are made with the hash of the authentication protocol.
    EXPECT_TRUE(v3::PassphraseToKey(hash, "privacy-phrase", ku));
    EXPECT_TRUE(v3::LocalizeKey(hash, ku, engine, kul));
    EXPECT_TRUE(v3::PrivKey(hash, priv, kul, built.keys.privKey));
  }
  v3::ScopedPdu scoped;
  scoped.contextEngineId = engine;
  scoped.contextName = "ctx";
  scoped.pdu.set_type(kPduResponse);
  scoped.pdu.set_request_id(4711);
  Vb vb{Oid("1.3.6.1.2.1.1.5.0")};
  vb.set_value(OctetStr("printer-7"));
  scoped.pdu += vb;
  ber::Bytes data;
  EXPECT_EQ(v3::EncodeScopedPdu(scoped, data), ber::Error::kNone);
  v3::UsmParameters usm;
  usm.engineId = engine;
  usm.boots = 3;
  usm.time = 123456;
  usm.user = "monitor";
  // Holds the digest's place. The length must be right from the start, since Authenticate
  // overwrites octets and cannot make room.
  usm.authParameters.assign(v3::DigestLength(auth), '\0');
  uint8_t flags = v3::kFlagAuth;
  if (priv != PrivProtocol::kNone) {
    flags |= v3::kFlagPriv;
    ber::Bytes cipher;
    // A fixed salt keeps the message the same from run to run. Encrypt also sets privParameters,
    // so it has to run before EncodeMessage writes them.
    EXPECT_TRUE(v3::Encrypt(built.keys, usm.boots, usm.time, 0x0102030405060708ULL, data, cipher,
                            usm.privParameters));
    data = cipher;
  }
  size_t authOffset = 0;
  EXPECT_EQ(v3::EncodeMessage(99, flags, usm, data, built.bytes, &authOffset), ber::Error::kNone);
  EXPECT_TRUE(v3::Authenticate(built.keys, built.bytes, authOffset));
  return built;
}

// Decodes, verifies and decrypts as a reply is; the binding's value, or
// why not.
std::string Open(const Built& built) {
  v3::Received received;
  // Each stage has its own text, so a test can tell which one refused the message.
  if (v3::DecodeReceived(built.bytes.data(), built.bytes.size(), received) != ber::Error::kNone) {
    return "undecodable";
  }
  // Comes before decryption, as the digest is taken over the message as sent, ciphertext included.
  if (!v3::Verify(built.keys, built.bytes.data(), built.bytes.size(), received.authOffset,
                  received.usm.authParameters)) {
    return "wrong digest";
  }
  // Without privacy this copy is the scoped PDU already; with it, Decrypt replaces the content.
  ber::Bytes plain(received.data.begin(), received.data.end());
  if ((received.flags & v3::kFlagPriv) != 0 &&
      !v3::Decrypt(built.keys, received.usm.boots, received.usm.time, received.usm.privParameters,
                   received.data, plain)) {
    return "undecryptable";
  }
  v3::ScopedPdu scoped;
  // Just DES leaves padding behind the scoped PDU. AES output has the exact length, so leftovers
  // there count as an error.
  if (v3::DecodeScopedPdu(plain.data(), plain.size(), built.keys.priv == PrivProtocol::kDes,
                          scoped) != ber::Error::kNone ||
      scoped.pdu.get_vb_count() != 1) {
    return "no scoped PDU";
  }
  const char* value = scoped.pdu[0].get_printable_value();
  // A std::string must not be built from a null pointer.
  return value != nullptr ? value : "";
}

class MessageTest : public ::testing::TestWithParam<std::tuple<AuthProtocol, PrivProtocol>> {};

// Starts from a message that opens correctly, so each later failure comes from the one change made
// to a copy of it.
TEST_P(MessageTest, RoundTripsAndATamperedOctetIsCaught) {
  const auto [auth, priv] = GetParam();
  SKIP_IF_NO_SHA224(v3::HashOf(auth));
  Built built = BuildMessage(auth, priv);
  ASSERT_EQ(Open(built), "printer-7");
  v3::Received received;
  ASSERT_EQ(v3::DecodeReceived(built.bytes.data(), built.bytes.size(), received),
            ber::Error::kNone);
  EXPECT_EQ(received.msgId, 99);
  EXPECT_EQ(received.usm.user, "monitor");
  EXPECT_EQ(received.usm.authParameters.size(), v3::DigestLength(auth));
  if (priv != PrivProtocol::kNone) {
    // The plaintext is nowhere in the message.
    const std::string wire(built.bytes.begin(), built.bytes.end());
    // An OCTET STRING carries its text as it is, so without encryption this search would find the
    // value.
    EXPECT_EQ(wire.find("printer-7"), std::string::npos);
  }

  // One octet flipped in the digest, in the last octet (the scoped PDU or
  // its ciphertext): the digest no longer matches.
  for (size_t at : {received.authOffset, built.bytes.size() - 1}) {
    Built tampered = built;
    tampered.bytes[at] ^= 0x01;
    EXPECT_EQ(Open(tampered), "wrong digest") << at;
  }
  // The wrong key: the digest does not match either.
  Built wrongKey = built;
  wrongKey.keys.authKey[0] ^= 0x80;
  EXPECT_EQ(Open(wrongKey), "wrong digest");
  // An authentic message under the wrong privacy key decrypts to garbage.
  if (priv != PrivProtocol::kNone) {
    Built wrongPriv = built;
    // The high bit is flipped because DES ignores the lowest bit of each key octet. The
    // authentication key is unchanged, so Verify passes, and the garbage is noticed when
    // DecodeScopedPdu reads it.
    wrongPriv.keys.privKey[0] ^= 0x80;
    EXPECT_EQ(Open(wrongPriv), "no scoped PDU");
  }
}

// Uses each digest length and each cipher at least once, and one pair without privacy for the
// plaintext path. In the pairs with privacy the hash is long enough for the key, as with SHA-224's
// 28 octets for AES-192's 24; PrivKeyTest covers extension.
INSTANTIATE_TEST_SUITE_P(
    Protocols, MessageTest,
    ::testing::Values(std::make_tuple(AuthProtocol::kMd5, PrivProtocol::kNone),
                      std::make_tuple(AuthProtocol::kMd5, PrivProtocol::kDes),
                      std::make_tuple(AuthProtocol::kSha1, PrivProtocol::kAes128),
                      std::make_tuple(AuthProtocol::kSha224, PrivProtocol::kAes192),
                      std::make_tuple(AuthProtocol::kSha256, PrivProtocol::kAes128),
                      std::make_tuple(AuthProtocol::kSha384, PrivProtocol::kAes256),
                      std::make_tuple(AuthProtocol::kSha512, PrivProtocol::kAes256)));

// Exercises DecodeReceived alone. It checks no digest, so the altered message needs no new one to
// reach the flags test.
TEST(ReceivedTest, RefusesInconsistentMessages) {
  Built built = BuildMessage(AuthProtocol::kSha1, PrivProtocol::kNone);
  v3::Received received;
  ASSERT_EQ(v3::DecodeReceived(built.bytes.data(), built.bytes.size(), received),
            ber::Error::kNone);
  // Each cut short is undecodable, never read past its end.
  for (size_t size = 0; size < built.bytes.size(); ++size) {
    // A new object each time, so nothing read from a longer or shorter cut carries over. Size 0,
    // an empty datagram, is among the cases.
    v3::Received cut;
    EXPECT_NE(v3::DecodeReceived(built.bytes.data(), size, cut), ber::Error::kNone) << size;
  }
  // The flags octet: privacy without authentication.
  ber::Bytes flags = built.bytes;
  // Looks for the flags as encoded: tag 04, length 01, value 01. Just the version, msgID and
  // maximum size come before them, so the first match is the right one. Had nothing matched, the
  // message would still decode and the check below would fail.
  for (size_t i = 0; i + 2 < flags.size(); ++i) {
    if (flags[i] == 0x04 && flags[i + 1] == 0x01 && flags[i + 2] == v3::kFlagAuth) {
      // 0x01 becomes 0x02, privacy alone; the length stays the same, so the lengths around it
      // remain valid.
      flags[i + 2] = v3::kFlagPriv;
      break;
    }
  }
  EXPECT_EQ(v3::DecodeReceived(flags.data(), flags.size(), received), ber::Error::kBadValue);
}

// One case for each counter ReportOf knows, and one OID outside the usmStats subtree, which has to
// fall through to kOther.
TEST(ReportTest, NamesTheUsmCounters) {
  struct {
    const char* oid;
    v3::Report report;
  } cases[] = {
      {"1.3.6.1.6.3.15.1.1.1.0", v3::Report::kUnsupportedSecurityLevel},
      {"1.3.6.1.6.3.15.1.1.2.0", v3::Report::kNotInTimeWindow},
      {"1.3.6.1.6.3.15.1.1.3.0", v3::Report::kUnknownUser},
      {"1.3.6.1.6.3.15.1.1.4.0", v3::Report::kUnknownEngineId},
      {"1.3.6.1.6.3.15.1.1.5.0", v3::Report::kWrongDigest},
      {"1.3.6.1.6.3.15.1.1.6.0", v3::Report::kDecryptionError},
      {"1.3.6.1.6.3.11.2.1.3.0", v3::Report::kOther},  // snmpUnknownPDUHandlers
  };
  for (const auto& c : cases) {
    Pdu report;
    // The binding has no value, as ReportOf goes by the OID alone.
    report += Vb(Oid(c.oid));
    EXPECT_EQ(v3::ReportOf(report), c.report) << c.oid;
  }
  // A report without bindings must be answered before the first one is read.
  EXPECT_EQ(v3::ReportOf(Pdu()), v3::Report::kOther);
}

// Starts from settings that problem() accepts and spoils them in one way at a time, so each
// refusal has a single cause.
TEST(UsmSecurityTest, ProblemsNameTheCauseWithoutTheSecret) {
  UsmSecurity ok;
  ok.user = "monitor";
  ok.auth = AuthProtocol::kSha256;
  ok.authPassphrase = "a-long-secret";
  ok.priv = PrivProtocol::kAes128;
  ok.privPassphrase = "another-secret";
  EXPECT_EQ(ok.problem(), nullptr);
  EXPECT_EQ(ok.level(), SecurityLevel::kAuthPriv);

  // Changes a copy, so |ok| remains valid for the next case.
  auto with = [&](auto change) {
    UsmSecurity s = ok;
    change(s);
    return s;
  };
  const UsmSecurity bad[] = {
      with([](UsmSecurity& s) { s.user.clear(); }),
      with([](UsmSecurity& s) {
        // The passphrase goes as well, which leaves privacy without authentication as the thing to
        // complain about.
        s.auth = AuthProtocol::kNone;
        s.authPassphrase.clear();
      }),
      with([](UsmSecurity& s) { s.authPassphrase.clear(); }),
      with([](UsmSecurity& s) { s.priv = PrivProtocol::kNone; }),
      with([](UsmSecurity& s) { s.privPassphrase = "short"; }),
  };
  for (const UsmSecurity& s : bad) {
    const char* problem = s.problem();
    // An ASSERT, because the next line builds a string from the pointer.
    ASSERT_NE(problem, nullptr);
    // Both passphrases of |ok| contain "secret", so one search notices either of them leaking into
    // the text.
    EXPECT_EQ(std::string(problem).find("secret"), std::string::npos);
  }
  AuthProtocol auth;
  PrivProtocol priv;
  SecurityLevel level;
  EXPECT_TRUE(ParseAuthProtocol("sha-512", auth));
  EXPECT_EQ(auth, AuthProtocol::kSha512);
  EXPECT_TRUE(ParsePrivProtocol("aes", priv));
  EXPECT_EQ(priv, PrivProtocol::kAes128);
  // A name that merely begins like a known one is refused, not taken for AES-192. Plain "aes"
  // above means AES-128.
  EXPECT_FALSE(ParsePrivProtocol("AES192C", priv));
  EXPECT_TRUE(ParseSecurityLevel("authpriv", level));
  EXPECT_EQ(level, SecurityLevel::kAuthPriv);
}

}  // namespace
