// libFuzzer target: whole client exchanges fed from a scripted transport,
// so that replies of any shape, number and order meet a get, a get-next,
// a set and a table walk as the provider runs them. Nothing goes on the
// network; a try whose replies are used up ends at once.
//
// Input: one byte choosing the operation (low two bits: get of one to three
// objects, get-next, set, walk) and the number of retries (next two bits),
// then datagrams, each as a flags byte, a two-byte big-endian length and
// its bytes. Flags: 0x01 stamp the request id of the request just sent
// (when the bytes decode: they are encoded again with it), 0x02 come from
// another port, 0x04 the last datagram of this try (the transport then says
// nothing more comes until the next request), 0x08 arrive cut by the
// receive buffer. Seeds in corpus/exchange/ (fuzz/make_exchange_seeds.py).
//
// Checked: an answer answers what was asked (a get's objects in order, an
// error index naming a binding or 0), the counts add up, and a walk keeps
// only increasing OIDs below its column, no more than the walk bound.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ber.h"
#include "schema/element_definition.h"
#include "snmp/snmp_operations.h"
#include "snmp_client/snmp.h"
#include "transport.h"

namespace {

using namespace snmp_client;

const char kAgent[] = "127.0.0.1:16100";
const char* const kObjects[] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.6.0"};
const char kColumn[] = "1.3.6.1.2.1.25.2.3.1.3";

struct Datagram {
  uint8_t flags;
  std::vector<uint8_t> bytes;
};

class ScriptedTransport final : public transport::Transport {
 public:
  explicit ScriptedTransport(std::deque<Datagram> script) : script_(std::move(script)) {}

  bool CanReach(const GenAddress& to) const override { return to.family() == 4; }

  // Each request releases the script's datagrams up to the end of a try.
  int SendTo(const GenAddress& to, const uint8_t* data, size_t size) override {
    ber::Message request;
    const bool decoded = ber::DecodeMessage(data, size, request) == ber::Error::kNone;
    if (!decoded) __builtin_trap();  // the session sends only what it can encode
    while (!script_.empty()) {
      Datagram datagram = std::move(script_.front());
      script_.pop_front();
      const bool last = (datagram.flags & 0x04) != 0;
      if ((datagram.flags & 0x01) != 0) Stamp(request.pdu.get_request_id(), &datagram.bytes);
      ready_.push_back(std::move(datagram));
      if (last) break;
    }
    target_ = to;
    return kSnmpSuccess;
  }

  WaitResult Wait(std::chrono::steady_clock::time_point) override {
    return ready_.empty() ? WaitResult::kTimedOut : WaitResult::kReadable;
  }

  long Receive(uint8_t* buffer, size_t capacity, GenAddress& from, bool& truncated) override {
    Datagram datagram = std::move(ready_.front());
    ready_.pop_front();
    const unsigned char other[4] = {127, 0, 0, 2};
    from = (datagram.flags & 0x02) != 0 ? GenAddress::FromParts(4, other, 16100) : target_;
    size_t size = datagram.bytes.size() < capacity ? datagram.bytes.size() : capacity;
    std::copy(datagram.bytes.begin(), datagram.bytes.begin() + size, buffer);
    truncated = (datagram.flags & 0x08) != 0 || datagram.bytes.size() > capacity;
    return static_cast<long>(size);
  }

  uint16_t local_port() const override { return 16161; }

 private:
  static void Stamp(int32_t id, std::vector<uint8_t>* bytes) {
    ber::Message message;
    if (ber::DecodeMessage(bytes->data(), bytes->size(), message) != ber::Error::kNone) return;
    message.pdu.set_request_id(id);
    ber::Bytes again;
    if (ber::EncodeMessage(message, again) == ber::Error::kNone) *bytes = std::move(again);
  }

  std::deque<Datagram> script_;
  std::deque<Datagram> ready_;
  GenAddress target_;
};

std::deque<Datagram> ReadScript(const uint8_t* data, size_t size) {
  std::deque<Datagram> script;
  size_t at = 0;
  while (at + 3 <= size) {
    Datagram datagram;
    datagram.flags = data[at];
    size_t length = (size_t{data[at + 1]} << 8) | data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    datagram.bytes.assign(data + at, data + at + length);
    at += length;
    script.push_back(std::move(datagram));
  }
  return script;
}

void CheckCounts(const ExchangeCounts& counts, int status, int retries) {
  if (counts.requests > 1 + retries) __builtin_trap();
  if (counts.used != (status == kSnmpSuccess ? 1 : 0)) __builtin_trap();
  if (counts.replies < counts.used + counts.unusable()) __builtin_trap();
  if (status == kSnmpMalformedReply && counts.malformed == 0) __builtin_trap();
}

// A client exchange of one to three objects, checked against what was asked.
void Exchange(Snmp& session, const CTarget& target, int kind, int objects, int retries) {
  Pdu pdu;
  for (int i = 0; i < objects; ++i) pdu += Vb(Oid(kObjects[i]));
  if (kind == 2) {
    Vb vb{Oid(kObjects[0])};
    vb.set_value(OctetStr("written"));
    pdu.set_vb(vb, 0);
  }
  const Pdu asked = pdu;
  ExchangeCounts counts;
  int status = kind == 0   ? session.get(pdu, target, &counts)
               : kind == 1 ? session.get_next(pdu, target, &counts)
                           : session.set(pdu, target, &counts);
  CheckCounts(counts, status, retries);
  if (status != kSnmpSuccess) {
    if (pdu.get_vb_count() != asked.get_vb_count()) __builtin_trap();  // left as it was
    return;
  }
  if (pdu.get_type() != kPduResponse) __builtin_trap();
  if (pdu.get_error_status() != kErrorNoError) {
    if (pdu.get_error_index() < 0 || pdu.get_error_index() > objects) __builtin_trap();
    return;
  }
  if (pdu.get_vb_count() != objects) __builtin_trap();
  for (int i = 0; kind == 0 && i < objects; ++i) {
    if (pdu[i].get_oid() != asked[i].get_oid()) __builtin_trap();
  }
  for (const Vb& vb : pdu.vbs()) {
    (void)vb.get_printable_oid();
    (void)vb.get_printable_value();
  }
}

void Walk(Snmp& session, int retries) {
  std::atomic<int32_t> lastStatus{0};
  orvalink::SnmpContext context{&session, &lastStatus, nullptr};
  orvalink::ValueLists lists;
  orvalink::SnmpOutcome outcome = orvalink::SnmpOutcome::kSuccess;
  orvalink::SnmpCall call{kColumn, kAgent, "public", 100, retries, orvalink::kMapSyntaxInteger};
  orvalink::SnmpWalk(context, call, &lists, &outcome);
  size_t records = 0;
  for (const orvalink::ValueList& list : lists) {
    const orvalink::OidArray* previous = nullptr;
    for (const orvalink::ValueRecord& record : list) {
      if (record.instance.empty()) __builtin_trap();  // below the column, never the column
      if (previous != nullptr &&
          !std::lexicographical_compare(previous->components(),
                                        previous->components() + previous->count(),
                                        record.instance.components(),
                                        record.instance.components() + record.instance.count())) {
        __builtin_trap();  // the walk went back or stood still
      }
      previous = &record.instance;
      ++records;
    }
  }
  if (records > orvalink::kMaxWalkRecords) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int operation = data[0] & 0x03;
  const int retries = (data[0] >> 2) & 0x03;
  const int objects = 1 + (data[0] >> 4) % 3;
  Snmp session(std::make_unique<ScriptedTransport>(ReadScript(data + 1, size - 1)));
  if (operation == 3) {
    Walk(session, retries);
    return 0;
  }
  CTarget target{GenAddress(kAgent)};
  target.set_readcommunity(OctetStr("public"));
  target.set_writecommunity(OctetStr("public"));
  target.set_retry(retries);
  Exchange(session, target, operation, operation == 2 ? 1 : objects, retries);
  return 0;
}
