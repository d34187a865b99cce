// Snmp: one session, one socket, synchronous exchanges with tries; replies
// matched by source and request id and held to what was asked. Runs on the
// callers' threads.
//
// Exchanges of several threads overlap. Each registers itself with the
// session, then sends its tries from its own thread and waits. One waiting
// thread at a time, the reader, waits at the socket: every datagram it
// receives is handed, under the session's lock, to the exchange whose
// request id it carries, and the waiting threads are woken. When the
// reader's own exchange is answered or its try ends, it lets go of the
// socket and another waiting thread takes its place. So no thread is made,
// and a reply never waits for another exchange to end.
#include "snmp_client/snmp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "ber.h"
#include "crypto.h"
#include "transport.h"
#include "v3.h"

namespace snmp_client {

namespace {

using Clock = std::chrono::steady_clock;

// The largest UDP payload over IPv4 or IPv6 without jumbograms.
constexpr size_t kMaxDatagram = 65535;
// The longest wait per try, in hundredths of a second (about 248 days).
constexpr unsigned long kMaxTimeout = 0x7FFFFFFF;

// One datagram the reader received, decoded outside the session's lock.
struct Datagram {
  GenAddress from;
  bool ignore = false;   // nothing to hand over (an ICMP report on Windows)
  bool decoded = false;  // |message| holds it
  ber::Message message;
  bool v3 = false;  // |received| holds its outer layer, |raw| all of it
  v3::Received received;
  std::string raw;
};

enum class Fit { kAnswer, kReport, kMalformed, kWrongObjects, kWrongRequestId, kInsecure };

// RFC 3414 3.2 step 7b: a message more than 150 seconds older than the
// engine's time as last known is outside the time window.
constexpr int32_t kTimeWindow = 150;
constexpr int32_t kMaxBoots = 2147483647;

// An agent's SNMP engine as the session knows it (RFC 3414 2.3).
struct Engine {
  GenAddress address;
  std::string id;
  int32_t boots = 0;
  int32_t time = 0;    // at |learned|
  int32_t latest = 0;  // latestReceivedEngineTime
  Clock::time_point learned;

  // The engine's time now, estimated from when it was learned.
  int32_t Now() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - learned).count();
    const int64_t now = static_cast<int64_t>(time) + elapsed;
    return now > kMaxBoots ? kMaxBoots : static_cast<int32_t>(now);
  }
};

// A key localised for one engine, found by what it was made from: the
// protocols and a salted SHA-256 digest of the passphrase.
struct CachedKey {
  AuthProtocol auth = AuthProtocol::kNone;
  PrivProtocol priv = PrivProtocol::kNone;  // kNone for an authentication key
  std::array<uint8_t, 32> passphrase{};
  std::string engineId;
  ber::Bytes key;
};

}  // namespace

// One call's exchange while it runs; lives on the caller's stack and is
// listed with the session from its first try to its end. Its fields after
// |request| change under the session's lock only.
struct Snmp::Exchange {
  GenAddress to;
  int32_t version = 0;
  const Pdu* request = nullptr;  // type and bindings as sent
  size_t mostBindings = 0;       // what a GetBulk Response may carry
  std::vector<int32_t> ids;      // the request ids of its tries so far
  bool answered = false;
  Pdu answer;
  ExchangeCounts counts;

  // SNMPv3: the message ID of each try is its request id.
  bool v3 = false;
  bool discovery = false;  // an engine discovery: a Report is its answer
  uint8_t level = 0;       // kFlagAuth and kFlagPriv of the request
  std::string engineId;
  std::string user;
  const v3::Keys* keys = nullptr;
  // The Report that answered, when one did.
  bool reported = false;
  v3::Report report = v3::Report::kOther;
  v3::UsmParameters reportUsm;
  bool reportAuthentic = false;
  // Replies to its message IDs dropped for a digest that did not match, or
  // for a scoped PDU that would not decrypt.
  int wrongDigests = 0;
  int undecryptable = 0;
};

struct Snmp::Session {
  explicit Session(std::unique_ptr<transport::Transport> t) : transport(std::move(t)) {
    std::random_device seed;
    random.seed((static_cast<uint64_t>(seed()) << 32) ^ seed());
    for (uint8_t& octet : digestSalt) octet = static_cast<uint8_t>(seed());
    salt = (static_cast<uint64_t>(seed()) << 32) ^ seed();
  }

  // A fresh request id: positive, random, so that a reply cannot be matched
  // to an exchange by guessing the next number, and of no waiting exchange.
  // REQUIRES: mutex held.
  int32_t NextRequestId() {
    std::uniform_int_distribution<int32_t> pick(1, INT32_MAX);
    for (;;) {
      int32_t id = pick(random);
      if (Owner(id) == nullptr) return id;
    }
  }

  // The waiting exchange one of whose tries carried |id|, or null.
  // REQUIRES: mutex held.
  Exchange* Owner(int32_t id) const {
    for (Exchange* exchange : waiting) {
      if (std::find(exchange->ids.begin(), exchange->ids.end(), id) != exchange->ids.end()) {
        return exchange;
      }
    }
    return nullptr;
  }

  void Hand(Datagram& datagram);
  Fit JudgeV3(Exchange& owner, Datagram& datagram);
  // Sends the tries of |exchange| to |target|, each encoded by |encode|
  // with its request id, and waits for the answer. kSnmpSuccess when one
  // came (a Response, or for SNMPv3 a Report).
  int Run(Exchange& exchange, const CTarget& target,
          const std::function<int(int32_t id, ber::Bytes& out)>& encode);
  // Engine discovery (RFC 3414 4): an empty request at noAuthNoPriv whose
  // Report names the engine. Its tries add to |counts|.
  int Discover(const CTarget& target, ExchangeCounts& counts, Engine& engine);
  // The localised keys of |security| at |engineId|, from the cache or made.
  int KeysFor(const UsmSecurity& security, const std::string& engineId, v3::Keys& keys);
  bool FindEngine(const GenAddress& address, Engine& engine);  // REQUIRES: mutex held
  void KeepEngine(const Engine& engine);                       // REQUIRES: mutex held
  std::array<uint8_t, 32> PassphraseDigest(const std::string& passphrase) const;
  uint64_t NextSalt();

  const std::unique_ptr<transport::Transport> transport;
  std::mutex mutex;                 // guards everything below but the buffer
  std::condition_variable changed;  // an exchange was answered, or the reader let go
  std::vector<Exchange*> waiting;
  bool reading = false;  // a thread waits at the transport
  std::mt19937 random;
  std::vector<uint8_t> receiveBuffer = std::vector<uint8_t>(kMaxDatagram);  // the reader's
  std::vector<Engine> engines;  // the agents' engines, one per address

  // Localised keys; under their own lock, since making one takes long.
  std::mutex keyMutex;
  std::vector<CachedKey> keys;
  std::array<uint8_t, 16> digestSalt{};  // random per session
  uint64_t salt = 0;                     // the next privacy salt; under |mutex|
};

namespace {

// The most bindings a GetBulk Response may carry (RFC 3416 4.2.3), counted
// wide: a large max-repetitions must not overflow.
size_t MostBulkBindings(size_t requested, int nonRepeaters, int maxRepetitions) {
  const size_t fixed = std::min(requested, static_cast<size_t>(nonRepeaters));
  return fixed + (requested - fixed) * static_cast<size_t>(maxRepetitions);
}

// Whether a Response with the exchange's request id answers its request.
// It must be a Response of the request's version; with an error status its
// error index names a binding of the request or is 0; without one it has a
// binding per requested one (RFC 3416 4.2.1, 4.2.2, 4.2.5), or for a
// GetBulkRequest at most |mostBindings| (4.2.3), and a get's name the
// requested objects in order: an agent that answers another object than
// the one asked would otherwise have its value taken for the asked one.
Fit JudgePdu(const Pdu& reply, const Pdu& request, size_t mostBindings) {
  if (reply.get_type() != kPduResponse) return Fit::kMalformed;
  const int requested = request.get_vb_count();
  if (reply.get_error_status() != kErrorNoError) {
    const int index = reply.get_error_index();
    return index >= 0 && index <= requested ? Fit::kAnswer : Fit::kWrongObjects;
  }
  if (request.get_type() == kPduGetBulkRequest) {
    return static_cast<size_t>(reply.get_vb_count()) <= mostBindings ? Fit::kAnswer
                                                                     : Fit::kWrongObjects;
  }
  if (reply.get_vb_count() != requested) return Fit::kWrongObjects;
  if (request.get_type() == kPduGetRequest) {
    for (int i = 0; i < requested; ++i) {
      if (reply[i].get_oid() != request[i].get_oid()) return Fit::kWrongObjects;
    }
  }
  return Fit::kAnswer;
}

Fit Judge(const ber::Message& reply, int32_t version, const Pdu& request, size_t mostBindings) {
  if (reply.version != version) return Fit::kMalformed;
  return JudgePdu(reply.pdu, request, mostBindings);
}

}  // namespace

// Hands |datagram| to the exchange it answers, counting it for the
// exchanges it concerns (exchange_counts.h). REQUIRES: mutex held.
void Snmp::Session::Hand(Datagram& datagram) {
  if (datagram.ignore) return;
  std::vector<Exchange*> heard;  // the unanswered exchanges with this target
  for (Exchange* exchange : waiting) {
    if (!exchange->answered && exchange->to == datagram.from) heard.push_back(exchange);
  }
  if (heard.empty()) return;  // not from an agent anyone asked
  const bool decoded = datagram.decoded || datagram.v3;
  Exchange* owner = datagram.decoded ? Owner(datagram.message.pdu.get_request_id())
                    : datagram.v3    ? Owner(datagram.received.msgId)
                                     : nullptr;
  if (owner != nullptr && owner->v3 != datagram.v3) owner = nullptr;
  if (owner == nullptr || owner->answered || !(owner->to == datagram.from)) {
    for (Exchange* exchange : heard) {
      ++exchange->counts.replies;
      ++(decoded ? exchange->counts.wrongRequestId : exchange->counts.malformed);
    }
    return;
  }
  ++owner->counts.replies;
  const Fit fit =
      datagram.v3 ? JudgeV3(*owner, datagram)
                  : Judge(datagram.message, owner->version, *owner->request, owner->mostBindings);
  switch (fit) {
    case Fit::kAnswer:
      if (!datagram.v3) owner->answer = std::move(datagram.message.pdu);
      owner->answered = true;
      owner->counts.used = 1;
      break;
    case Fit::kReport: owner->answered = true; break;
    case Fit::kMalformed: ++owner->counts.malformed; break;
    case Fit::kWrongObjects: ++owner->counts.wrongObjects; break;
    case Fit::kWrongRequestId: ++owner->counts.wrongRequestId; break;
    case Fit::kInsecure: ++owner->counts.insecure; break;
  }
}

// RFC 3412 7.2 and RFC 3414 3.2 for a reply to |owner|: the digest is
// checked and the scoped PDU decrypted before anything in it is believed.
// A Response must come at the request's level, from the request's engine
// and user, within the time window; a Report may come at a lower level
// (the agent could not authenticate the request) and then says why the
// request was refused. On kAnswer owner.answer holds the PDU.
// REQUIRES: mutex held.
Fit Snmp::Session::JudgeV3(Exchange& owner, Datagram& datagram) {
  const v3::Received& r = datagram.received;
  const uint8_t level = r.flags & (v3::kFlagAuth | v3::kFlagPriv);
  if ((level & ~owner.level) != 0) return Fit::kInsecure;  // above what was asked: no keys
  const auto* raw = reinterpret_cast<const uint8_t*>(datagram.raw.data());
  const bool authentic = (level & v3::kFlagAuth) != 0;
  if (authentic && (r.usm.engineId != owner.engineId || r.usm.user != owner.user)) {
    return Fit::kInsecure;
  }
  if (authentic &&
      !v3::Verify(*owner.keys, raw, datagram.raw.size(), r.authOffset, r.usm.authParameters)) {
    ++owner.wrongDigests;
    return Fit::kInsecure;
  }
  v3::ScopedPdu scoped;
  if ((level & v3::kFlagPriv) != 0) {
    ber::Bytes plain;
    // Undecryptable, or what decrypts is no scoped PDU: the wrong key.
    // Octets after the scoped PDU are padding: DES pads to its block, and
    // so does snmpsimd's AES.
    if (!v3::Decrypt(*owner.keys, r.usm.boots, r.usm.time, r.usm.privParameters, r.data, plain) ||
        v3::DecodeScopedPdu(plain.data(), plain.size(), true, scoped) != ber::Error::kNone) {
      ++owner.undecryptable;
      return Fit::kInsecure;
    }
  } else if (v3::DecodeScopedPdu(reinterpret_cast<const uint8_t*>(r.data.data()), r.data.size(),
                                 false, scoped) != ber::Error::kNone) {
    return Fit::kMalformed;
  }

  const uint8_t type = scoped.pdu.get_type();
  if (type == kPduReport) {
    owner.reported = true;
    owner.report = v3::ReportOf(scoped.pdu);
    owner.reportUsm = r.usm;
    owner.reportAuthentic = authentic;
    return Fit::kReport;
  }
  if (type != kPduResponse || owner.discovery) return Fit::kMalformed;
  if (level != owner.level) return Fit::kInsecure;
  if (scoped.pdu.get_request_id() != r.msgId) return Fit::kWrongRequestId;
  if (authentic) {
    // RFC 3414 3.2 step 7b: the engine's clock moves on with each
    // authentic message; one older than the window is a replay.
    for (Engine& engine : engines) {
      if (!(engine.address == owner.to) || engine.id != r.usm.engineId) continue;
      if (r.usm.boots > engine.boots ||
          (r.usm.boots == engine.boots && r.usm.time > engine.latest)) {
        engine.boots = r.usm.boots;
        engine.time = engine.latest = r.usm.time;
        engine.learned = Clock::now();
      }
      if (engine.boots == kMaxBoots || r.usm.boots < engine.boots ||
          (r.usm.boots == engine.boots && r.usm.time < engine.Now() - kTimeWindow)) {
        return Fit::kInsecure;
      }
    }
  }
  const Fit fit = JudgePdu(scoped.pdu, *owner.request, owner.mostBindings);
  if (fit == Fit::kAnswer) owner.answer = std::move(scoped.pdu);
  return fit;
}

bool Snmp::Session::FindEngine(const GenAddress& address, Engine& engine) {
  for (const Engine& each : engines) {
    if (each.address == address) {
      engine = each;
      return true;
    }
  }
  return false;
}

void Snmp::Session::KeepEngine(const Engine& engine) {
  for (Engine& each : engines) {
    if (each.address == engine.address) {
      each = engine;
      return;
    }
  }
  engines.push_back(engine);
}

std::array<uint8_t, 32> Snmp::Session::PassphraseDigest(const std::string& passphrase) const {
  std::vector<uint8_t> input(digestSalt.begin(), digestSalt.end());
  input.insert(input.end(), passphrase.begin(), passphrase.end());
  std::array<uint8_t, 32> digest{};
  crypto::Digest(crypto::Hash::kSha256, input.data(), input.size(), digest.data());
  std::fill(input.begin(), input.end(), 0);
  return digest;
}

uint64_t Snmp::Session::NextSalt() { return salt++; }

int Snmp::Session::KeysFor(const UsmSecurity& security, const std::string& engineId,
                           v3::Keys& keys) {
  keys = v3::Keys();
  keys.auth = security.auth;
  keys.priv = security.priv;
  if (security.auth == AuthProtocol::kNone) return kSnmpSuccess;
  const crypto::Hash hash = v3::HashOf(security.auth);
  // One key each for authentication and privacy: both are localised with
  // the authentication protocol's hash (RFC 3414 2.6, RFC 7860 4.1.1).
  auto key = [&](PrivProtocol priv, const std::string& passphrase, ber::Bytes& out) {
    const auto digest = PassphraseDigest(passphrase);
    std::lock_guard<std::mutex> lock(keyMutex);
    for (const CachedKey& cached : this->keys) {
      if (cached.auth == security.auth && cached.priv == priv && cached.passphrase == digest &&
          cached.engineId == engineId) {
        out = cached.key;
        return true;
      }
    }
    ber::Bytes ku, kul;
    if (!v3::PassphraseToKey(hash, passphrase, ku) || !v3::LocalizeKey(hash, ku, engineId, kul)) {
      return false;
    }
    std::fill(ku.begin(), ku.end(), 0);
    if (priv != PrivProtocol::kNone) {
      ber::Bytes extended;
      if (!v3::PrivKey(hash, priv, kul, extended)) return false;
      std::fill(kul.begin(), kul.end(), 0);
      kul = std::move(extended);
    }
    CachedKey cached;
    cached.auth = security.auth;
    cached.priv = priv;
    cached.passphrase = digest;
    cached.engineId = engineId;
    cached.key = kul;
    this->keys.push_back(std::move(cached));
    out = std::move(kul);
    return true;
  };
  if (!key(PrivProtocol::kNone, security.authPassphrase, keys.authKey)) return kSnmpCryptoFailed;
  if (security.priv != PrivProtocol::kNone &&
      !key(security.priv, security.privPassphrase, keys.privKey)) {
    return kSnmpCryptoFailed;
  }
  return kSnmpSuccess;
}

Snmp::Snmp(int& status, uint16_t localPort, bool bindIpv6)
    : Snmp(transport::UdpSocket::Open(bindIpv6, localPort)) {
  status = status_;
}

Snmp::Snmp(std::unique_ptr<transport::Transport> transport) {
  status_ = transport ? kSnmpSuccess : kSnmpSessionFailed;
  session_ = std::make_unique<Session>(std::move(transport));
}

Snmp::~Snmp() = default;

uint16_t Snmp::get_local_port() const {
  return session_->transport ? session_->transport->local_port() : 0;
}

int Snmp::get(Pdu& pdu, const CTarget& target) { return get(pdu, target, nullptr); }

int Snmp::get_next(Pdu& pdu, const CTarget& target) { return get_next(pdu, target, nullptr); }

int Snmp::set(Pdu& pdu, const CTarget& target) { return set(pdu, target, nullptr); }

int Snmp::get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions) {
  return get_bulk(pdu, target, nonRepeaters, maxRepetitions, nullptr);
}

int Snmp::get(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduGetRequest, 0, 0, counts);
}

int Snmp::get_next(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduGetNextRequest, 0, 0, counts);
}

int Snmp::set(Pdu& pdu, const CTarget& target, ExchangeCounts* counts) {
  return exchange(pdu, target, kPduSetRequest, 0, 0, counts);
}

int Snmp::get_bulk(Pdu& pdu, const CTarget& target, int nonRepeaters, int maxRepetitions,
                   ExchangeCounts* counts) {
  // SNMPv1 has no GetBulkRequest (RFC 3416 4.2.3, RFC 3584 4.1.1).
  if (target.get_version() == version1 || nonRepeaters < 0 || maxRepetitions < 0) {
    if (counts != nullptr) *counts = ExchangeCounts();
    return kSnmpBadRequest;
  }
  return exchange(pdu, target, kPduGetBulkRequest, nonRepeaters, maxRepetitions, counts);
}

namespace {

enum class Read { kDatagram, kTimedOut, kFailed };

// Waits at |transport| until |deadline| for one datagram and decodes it.
// Called by the reader only, without the session's lock.
Read ReadOne(transport::Transport& transport, Clock::time_point deadline,
             std::vector<uint8_t>& buffer, Datagram& datagram) {
  auto ready = transport.Wait(deadline);
  if (ready == transport::Transport::WaitResult::kTimedOut) return Read::kTimedOut;
  if (ready == transport::Transport::WaitResult::kFailed) return Read::kFailed;
  bool truncated = false;
  long size = transport.Receive(buffer.data(), buffer.size(), datagram.from, truncated);
  if (size < 0) return Read::kFailed;
  datagram.ignore = size == 0;
  if (datagram.ignore || truncated) return Read::kDatagram;
  datagram.decoded = ber::DecodeMessage(buffer.data(), static_cast<size_t>(size),
                                        datagram.message) == ber::Error::kNone;
  if (!datagram.decoded) {
    // An SNMPv3 message: its outer layer now, the rest once its exchange is
    // known (Session::JudgeV3).
    datagram.v3 = v3::DecodeReceived(buffer.data(), static_cast<size_t>(size), datagram.received) ==
                  ber::Error::kNone;
    if (datagram.v3) datagram.raw.assign(reinterpret_cast<const char*>(buffer.data()), size);
  }
  return Read::kDatagram;
}

}  // namespace

int Snmp::Session::Run(Exchange& exchange, const CTarget& target,
                       const std::function<int(int32_t id, ber::Bytes& out)>& encode) {
  // Hundredths of a second; bounded so that the deadline cannot overflow.
  const unsigned long hundredths = std::min<unsigned long>(target.get_timeout(), kMaxTimeout);
  const auto wait = std::chrono::milliseconds(static_cast<int64_t>(hundredths) * 10);
  // Counted wide: the largest retry count must not overflow.
  const int64_t tries = 1 + static_cast<int64_t>(target.get_retry());
  ber::Bytes bytes;
  int status = kSnmpTimeout;

  std::unique_lock<std::mutex> lock(mutex);
  waiting.push_back(&exchange);
  for (int64_t attempt = 0; attempt < tries && status == kSnmpTimeout; ++attempt) {
    if (exchange.answered) {  // late, to an earlier try, while this one was sent
      status = kSnmpSuccess;
      break;
    }
    // The id is the exchange's before the request leaves, so that whoever
    // reads its reply finds it.
    const int32_t id = NextRequestId();
    exchange.ids.push_back(id);
    lock.unlock();
    bytes.clear();
    int sent = encode(id, bytes);
    if (sent == kSnmpSuccess && bytes.size() > kMaxDatagram) sent = kSnmpBadRequest;
    if (sent == kSnmpSuccess) sent = transport->SendTo(exchange.to, bytes.data(), bytes.size());
    lock.lock();
    if (sent != kSnmpSuccess) {
      status = sent;
      break;
    }
    ++exchange.counts.requests;

    const auto deadline = Clock::now() + wait;
    for (;;) {
      if (exchange.answered) {
        status = kSnmpSuccess;
        break;
      }
      if (Clock::now() >= deadline) break;
      if (reading) {
        changed.wait_until(lock, deadline);
        continue;
      }
      reading = true;
      lock.unlock();
      Datagram datagram;
      Read read = ReadOne(*transport, deadline, receiveBuffer, datagram);
      lock.lock();
      reading = false;
      if (read == Read::kDatagram) Hand(datagram);
      changed.notify_all();
      if (read == Read::kFailed && !exchange.answered) {
        status = kSnmpReceiveFailed;
        break;
      }
      if (read == Read::kTimedOut && !exchange.answered) break;
    }
  }
  waiting.erase(std::find(waiting.begin(), waiting.end(), &exchange));
  if (status == kSnmpTimeout && exchange.counts.malformed > 0) status = kSnmpMalformedReply;
  return status;
}

namespace {

// Adds what a discovery's tries saw to the exchange's counts.
void AddDiscovery(const ExchangeCounts& discovery, ExchangeCounts& counts) {
  counts.requests += discovery.requests;
  counts.discovery += discovery.requests;
  counts.replies += discovery.replies;
  counts.malformed += discovery.malformed;
  counts.wrongRequestId += discovery.wrongRequestId;
  counts.wrongObjects += discovery.wrongObjects;
  counts.insecure += discovery.insecure;
}

// The status a Report that refused a request stands for.
int ReportStatus(v3::Report report) {
  switch (report) {
    case v3::Report::kUnsupportedSecurityLevel: return kSnmpUnsupportedSecurityLevel;
    case v3::Report::kNotInTimeWindow: return kSnmpNotInTimeWindow;
    case v3::Report::kUnknownUser: return kSnmpUnknownUser;
    case v3::Report::kUnknownEngineId: return kSnmpUnknownEngineId;
    case v3::Report::kWrongDigest: return kSnmpAuthenticationFailed;
    case v3::Report::kDecryptionError: return kSnmpPrivacyFailed;
    case v3::Report::kOther: break;
  }
  return kSnmpMalformedReply;
}

}  // namespace

int Snmp::Session::Discover(const CTarget& target, ExchangeCounts& counts, Engine& engine) {
  Pdu empty;
  empty.set_type(kPduGetRequest);
  Exchange exchange;
  exchange.to = target.get_address();
  exchange.request = &empty;
  exchange.v3 = true;
  exchange.discovery = true;
  int status = Run(exchange, target, [&](int32_t id, ber::Bytes& out) {
    v3::ScopedPdu scoped;
    scoped.pdu = empty;
    scoped.pdu.set_request_id(id);
    ber::Bytes data;
    if (v3::EncodeScopedPdu(scoped, data) != ber::Error::kNone ||
        v3::EncodeMessage(id, v3::kFlagReportable, v3::UsmParameters(), data, out, nullptr) !=
            ber::Error::kNone) {
      return kSnmpBadRequest;
    }
    return kSnmpSuccess;
  });
  AddDiscovery(exchange.counts, counts);
  if (status != kSnmpSuccess) return status;
  // RFC 3414 4: the Report carries the engine's ID, and from most agents
  // its boots and time as well.
  if (exchange.reportUsm.engineId.empty()) return kSnmpMalformedReply;
  engine.address = exchange.to;
  engine.id = exchange.reportUsm.engineId;
  engine.boots = exchange.reportUsm.boots;
  engine.time = engine.latest = exchange.reportUsm.time;
  engine.learned = Clock::now();
  std::lock_guard<std::mutex> lock(mutex);
  KeepEngine(engine);
  return kSnmpSuccess;
}

int Snmp::exchange(Pdu& pdu, const CTarget& target, uint8_t type, int nonRepeaters,
                   int maxRepetitions, ExchangeCounts* counts) {
  if (counts != nullptr) *counts = ExchangeCounts();
  if (status_ != kSnmpSuccess) return status_;
  Session& session = *session_;
  const GenAddress& to = target.get_address();
  if (!to.valid() || !session.transport->CanReach(to)) return kSnmpBadAddress;
  if (pdu.get_vb_count() == 0) return kSnmpBadRequest;
  for (const Vb& vb : pdu.vbs()) {
    if (!vb.valid()) return kSnmpBadRequest;
  }
  const SnmpVersion version = target.get_version();
  if (version != version1 && version != version2c && version != version3) return kSnmpBadSecurity;
  if (version == version3 && target.get_security().problem() != nullptr) return kSnmpBadSecurity;

  Pdu request = pdu;
  if (type != kPduSetRequest) {
    // A get or get-next names objects only: its values are NULL (RFC 3416
    // 4.2.1), whatever the bindings held, such as the previous answer of a walk.
    for (Vb& vb : request.vbs()) vb.set_null();
  }
  request.set_type(type);
  // A GetBulkRequest carries its two counts where other PDUs carry the error
  // status and index (RFC 3416 3).
  request.set_error_status(nonRepeaters);
  request.set_error_index(maxRepetitions);

  Exchange exchange;
  exchange.to = to;
  exchange.request = &request;
  exchange.mostBindings = MostBulkBindings(request.vbs().size(), nonRepeaters, maxRepetitions);
  int status = kSnmpSuccess;

  if (version != version3) {
    ber::Message message;
    message.version = version == version2c ? 1 : 0;
    const OctetStr& community =
        type == kPduSetRequest ? target.get_writecommunity() : target.get_readcommunity();
    message.community = community.bytes();
    message.pdu = request;
    exchange.version = message.version;
    status = session.Run(exchange, target, [&](int32_t id, ber::Bytes& out) {
      message.pdu.set_request_id(id);
      return ber::EncodeMessage(message, out) == ber::Error::kNone ? kSnmpSuccess : kSnmpBadRequest;
    });
  } else {
    status = ExchangeV3(exchange, target);
  }

  if (counts != nullptr) *counts = exchange.counts;
  if (status == kSnmpSuccess) pdu = std::move(exchange.answer);
  return status;
}

// SNMPv3: the engine found (discovered once per address), the keys
// localised (once per engine, protocol and passphrase), then the request's
// tries. A notInTimeWindow Report sets the clock from the agent's
// authenticated Report (or a new discovery) and the request goes once more;
// so does an unknownEngineID Report to an engine known from before (the
// agent was replaced or given a new ID).
int Snmp::ExchangeV3(Exchange& exchange, const CTarget& target) {
  Session& session = *session_;
  const UsmSecurity& security = target.get_security();
  exchange.v3 = true;
  exchange.user = security.user;
  exchange.level = (security.auth != AuthProtocol::kNone ? v3::kFlagAuth : 0) |
                   (security.priv != PrivProtocol::kNone ? v3::kFlagPriv : 0);

  Engine engine;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(session.mutex);
    fresh = !session.FindEngine(exchange.to, engine);
  }
  if (fresh) {
    const int status = session.Discover(target, exchange.counts, engine);
    if (status != kSnmpSuccess) return status;
  }
  v3::Keys keys;
  int status = session.KeysFor(security, engine.id, keys);
  if (status != kSnmpSuccess) return status;

  // Each try of |ex| as a message at its level, with the engine's clock as
  // the session knows it when the try leaves.
  auto encoder = [&](Exchange& ex) {
    return [&](int32_t id, ber::Bytes& out) {
      v3::ScopedPdu scoped;
      scoped.contextEngineId = engine.id;
      scoped.contextName = security.context;
      scoped.pdu = *ex.request;
      scoped.pdu.set_request_id(id);
      ber::Bytes data;
      if (v3::EncodeScopedPdu(scoped, data) != ber::Error::kNone) return kSnmpBadRequest;
      v3::UsmParameters usm;
      usm.engineId = engine.id;
      {
        std::lock_guard<std::mutex> lock(session.mutex);
        Engine now;
        if (session.FindEngine(ex.to, now) && now.id == engine.id) engine = now;
        usm.boots = engine.boots;
        usm.time = engine.Now();
        if ((ex.level & v3::kFlagPriv) != 0) {
          ber::Bytes cipher;
          if (!v3::Encrypt(keys, usm.boots, usm.time, session.NextSalt(), data, cipher,
                           usm.privParameters)) {
            return kSnmpCryptoFailed;
          }
          data = std::move(cipher);
        }
      }
      usm.user = security.user;
      if ((ex.level & v3::kFlagAuth) != 0) {
        usm.authParameters.assign(v3::DigestLength(security.auth), '\0');
      }
      size_t authOffset = 0;
      if (v3::EncodeMessage(id, ex.level | v3::kFlagReportable, usm, data, out, &authOffset) !=
          ber::Error::kNone) {
        return kSnmpBadRequest;
      }
      if ((ex.level & v3::kFlagAuth) != 0 && !v3::Authenticate(keys, out, authOffset)) {
        return kSnmpCryptoFailed;
      }
      return kSnmpSuccess;
    };
  };

  bool resynced = false;
  bool rediscovered = false;
  for (;;) {
    exchange.engineId = engine.id;
    exchange.keys = &keys;
    exchange.answered = exchange.reported = false;
    exchange.ids.clear();
    const int heard = exchange.counts.replies;
    status = session.Run(exchange, target, encoder(exchange));
    // An agent that signs its refusal with its own key (snmpsimd does)
    // sends replies that fail the digest under the caller's key: dropped,
    // and when nothing else came, named.
    if (status == kSnmpTimeout && exchange.wrongDigests > 0) return kSnmpAuthenticationFailed;
    if (status == kSnmpTimeout && exchange.undecryptable > 0) return kSnmpPrivacyFailed;
    if (status == kSnmpTimeout && (exchange.level & v3::kFlagPriv) != 0 &&
        exchange.counts.replies == heard) {
      // net-snmp's agent drops a request it cannot decrypt without a
      // Report. One authenticated request without privacy tells that from
      // a silent agent: an authentic answer to it means the privacy key is
      // what the agent refused.
      Pdu question;
      question.set_type(kPduGetRequest);
      question += Vb(Oid("1.3.6.1.6.3.15.1.1.6.0"));  // usmStatsDecryptionErrors
      Exchange probe;
      probe.to = exchange.to;
      probe.request = &question;
      probe.v3 = true;
      probe.user = exchange.user;
      probe.level = v3::kFlagAuth;
      probe.engineId = engine.id;
      probe.keys = &keys;
      CTarget once = target;
      once.set_retry(0);
      const int probed = session.Run(probe, once, encoder(probe));
      AddDiscovery(probe.counts, exchange.counts);
      if (probed == kSnmpSuccess && (!probe.reported || probe.reportAuthentic)) {
        return kSnmpPrivacyFailed;
      }
    }
    if (status != kSnmpSuccess) return status;
    if (!exchange.reported) return kSnmpSuccess;

    const v3::Report report = exchange.report;
    if (report == v3::Report::kNotInTimeWindow && !resynced) {
      resynced = true;
      if (exchange.reportAuthentic) {
        // RFC 3414 3.2 step 7b: the agent's own clock, as it signed it.
        engine.boots = exchange.reportUsm.boots;
        engine.time = engine.latest = exchange.reportUsm.time;
        engine.learned = Clock::now();
        std::lock_guard<std::mutex> lock(session.mutex);
        session.KeepEngine(engine);
      } else if ((status = session.Discover(target, exchange.counts, engine)) != kSnmpSuccess) {
        return status;
      }
      continue;
    }
    if (report == v3::Report::kUnknownEngineId && !fresh && !rediscovered) {
      rediscovered = true;
      if ((status = session.Discover(target, exchange.counts, engine)) != kSnmpSuccess ||
          (status = session.KeysFor(security, engine.id, keys)) != kSnmpSuccess) {
        return status;
      }
      continue;
    }
    return ReportStatus(report);
  }
}

const char* Snmp::error_msg(int status) {
  switch (status) {
    case kSnmpSuccess: return "success";
    case kSnmpTimeout: return "timeout";
    case kSnmpSendFailed: return "send failed";
    case kSnmpBadAddress: return "bad address";
    case kSnmpMalformedReply: return "malformed reply";
    case kSnmpSessionFailed: return "session failed";
    case kSnmpBadRequest: return "bad request";
    case kSnmpReceiveFailed: return "receive failed";
    case kSnmpWrongType: return "wrong type";
    case kSnmpValueTruncated: return "value truncated";
    case kSnmpUnknownUser: return "unknown user";
    case kSnmpUnsupportedSecurityLevel: return "unsupported security level";
    case kSnmpAuthenticationFailed: return "authentication failed";
    case kSnmpPrivacyFailed: return "privacy failed";
    case kSnmpUnknownEngineId: return "unknown engine ID";
    case kSnmpNotInTimeWindow: return "not in time window";
    case kSnmpBadSecurity: return "bad security parameters";
    case kSnmpCryptoFailed: return "cryptography failed";
    default: return "unknown status";
  }
}

}  // namespace snmp_client
