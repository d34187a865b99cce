// Feeds any bytes to the SNMPv3 decoder as a reply reaches it: the outer
// message and its security parameters, the digest checked and the
// encrypted scoped PDU decrypted under two users' keys (those of the
// seeds' agent: SHA-1 with AES-128, MD5 with DES), and the scoped PDU.
// A message that decodes must encode again and decode to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "v3.h"

using namespace snmp_client;

namespace {

v3::Keys MakeKeys(AuthProtocol auth, const char* authPassphrase, PrivProtocol priv,
                  const char* privPassphrase) {
  // The engine ID of the agent that answered the seeds.
  const std::string engine("\x80\x00\x1f\x88\x80\xaa\x5b\x28\x4f\xfc\xb1\x25\x6b\x00\x00\x00\x00",
                           17);
  v3::Keys keys;
  keys.auth = auth;
  keys.priv = priv;
  const crypto::Hash hash = v3::HashOf(auth);
  ber::Bytes ku, kul;
  if (!v3::PassphraseToKey(hash, authPassphrase, ku) ||
      !v3::LocalizeKey(hash, ku, engine, keys.authKey) ||
      !v3::PassphraseToKey(hash, privPassphrase, ku) || !v3::LocalizeKey(hash, ku, engine, kul) ||
      !v3::PrivKey(hash, priv, kul, keys.privKey)) {
    std::abort();
  }
  return keys;
}

void Use(const v3::ScopedPdu& scoped) {
  (void)v3::ReportOf(scoped.pdu);
  for (const Vb& vb : scoped.pdu.vbs()) {
    (void)vb.get_printable_oid();
    (void)vb.get_printable_value();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const v3::Keys kUsers[] = {
      MakeKeys(AuthProtocol::kSha1, "authpass-sha", PrivProtocol::kAes128, "privpass-aes"),
      MakeKeys(AuthProtocol::kMd5, "authpass-md5", PrivProtocol::kDes, "privpass-des"),
  };
  v3::Received received;
  if (v3::DecodeReceived(data, size, received) != ber::Error::kNone) return 0;

  for (const v3::Keys& keys : kUsers) {
    if ((received.flags & v3::kFlagAuth) != 0) {
      (void)v3::Verify(keys, data, size, received.authOffset, received.usm.authParameters);
    }
    v3::ScopedPdu scoped;
    if ((received.flags & v3::kFlagPriv) != 0) {
      ber::Bytes plain;
      if (v3::Decrypt(keys, received.usm.boots, received.usm.time, received.usm.privParameters,
                      received.data, plain) &&
          v3::DecodeScopedPdu(plain.data(), plain.size(), keys.priv == PrivProtocol::kDes,
                              scoped) == ber::Error::kNone) {
        Use(scoped);
      }
    } else if (v3::DecodeScopedPdu(reinterpret_cast<const uint8_t*>(received.data.data()),
                                   received.data.size(), false, scoped) == ber::Error::kNone) {
      Use(scoped);
    }
  }

  // The codec is a mirror: the fields written back decode to themselves.
  const ber::Bytes msgData(received.data.begin(), received.data.end());
  ber::Bytes again;
  size_t authOffset = 0;
  if (v3::EncodeMessage(received.msgId, received.flags, received.usm, msgData, again,
                        &authOffset) != ber::Error::kNone) {
    std::abort();
  }
  v3::Received twice;
  if (v3::DecodeReceived(again.data(), again.size(), twice) != ber::Error::kNone ||
      twice.msgId != received.msgId || twice.flags != received.flags ||
      twice.usm.engineId != received.usm.engineId || twice.usm.boots != received.usm.boots ||
      twice.usm.time != received.usm.time || twice.usm.user != received.usm.user ||
      twice.usm.authParameters != received.usm.authParameters ||
      twice.usm.privParameters != received.usm.privParameters || twice.data != received.data ||
      twice.authOffset != authOffset) {
    std::abort();
  }
  return 0;
}
