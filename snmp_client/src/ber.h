// The SNMP message codec: X.690 definite-length BER for SNMPv1 (RFC 1157)
// and SNMPv2c (RFC 1901, RFC 3416) messages, built in layers that encode and
// decode as mirrors of each other:
//
//   length, TLV header -> INTEGER, unsigned, OCTET STRING, NULL, OID
//   -> value -> varbind -> varbind list -> PDU -> message
//
// Decoding trusts nothing: every length is checked against the bytes that
// remain before anything is read or allocated, and every failure has a
// named reason. Decoders take a Reader and advance it past what they used;
// encoders append to a byte vector. Internal to the library; exported only
// for its tests, the fault agent and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snmp_client/export.h"
#include "snmp_client/pdu.h"
#include "snmp_client/vb.h"

namespace snmp_client::ber {

using Bytes = std::vector<uint8_t>;

// Universal tags (X.690 8.1.2, X.680 8.4).
inline constexpr uint8_t kTagInteger = 0x02;
inline constexpr uint8_t kTagOctets = 0x04;
inline constexpr uint8_t kTagNull = 0x05;
inline constexpr uint8_t kTagOid = 0x06;
inline constexpr uint8_t kTagSequence = 0x30;

enum class Error : uint8_t {
  kNone = 0,
  kTruncated,         // a header or content runs past the bytes that remain
  kIndefiniteLength,  // length octet 0x80: SNMP allows definite lengths only
  kLengthTooLarge,    // a long-form length of more than four octets
  kHighTagNumber,     // a multi-octet tag (low five bits all ones)
  kUnexpectedTag,     // not the tag the layer expects here
  kEmptyInteger,      // an INTEGER with no content octets (X.690 8.3.1)
  kIntegerOverflow,   // an integer outside its type's range
  kBadNull,           // NULL or an exception with content octets
  kEmptyOid,          // an OBJECT IDENTIFIER with no content octets
  kUnterminatedOid,   // the last sub-identifier octet has bit 8 set
  kOidOverflow,       // a sub-identifier above 4294967295
  kOidTooLong,        // more than 128 sub-identifiers
  kBadIpAddress,      // an IpAddress of other than four octets
  kTrailingBytes,     // bytes left after a sequence's last element
  kBadVersion,        // a version other than 0 (v1) and 1 (v2c)
  kBadPduType,        // a PDU tag this codec does not handle
  kBadValue,          // encoding: a value the version cannot carry, or invalid
  kBadOid,            // encoding: fewer than two arcs, or a bad first arc
};

// A short name for |error|, such as "truncated"; never null.
SNMP_CLIENT_API const char* ErrorName(Error error);

// The bytes still to decode. Never owns them.
struct Reader {
  const uint8_t* data = nullptr;
  size_t size = 0;

  Reader() = default;
  Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
  explicit Reader(const Bytes& bytes) : data(bytes.data()), size(bytes.size()) {}
  bool empty() const { return size == 0; }
  void skip(size_t n) {
    data += n;
    size -= n;
  }
};

// One whole SNMP message: SEQUENCE { version, community, PDU }.
struct Message {
  int32_t version = 0;  // 0 SNMPv1, 1 SNMPv2c
  std::string community;
  Pdu pdu;
};

// ---- building blocks --------------------------------------------------------

// X.690 8.1.3: short form below 128, else the fewest long-form octets.
SNMP_CLIENT_API void EncodeLength(size_t length, Bytes& out);
SNMP_CLIENT_API void EncodeHeader(uint8_t tag, size_t length, Bytes& out);
// Two's complement in the fewest octets (X.690 8.3.2).
SNMP_CLIENT_API void EncodeInteger(int64_t value, Bytes& out, uint8_t tag = kTagInteger);
// An unsigned value as a non-negative INTEGER content (a leading zero octet
// when bit 8 of the first would be set), under |tag|.
SNMP_CLIENT_API void EncodeUnsigned(uint64_t value, uint8_t tag, Bytes& out);
SNMP_CLIENT_API void EncodeOctets(const void* data, size_t size, Bytes& out,
                                  uint8_t tag = kTagOctets);
SNMP_CLIENT_API void EncodeNull(Bytes& out, uint8_t tag = kTagNull);
// X.690 8.19. kBadOid for fewer than two arcs, a first arc above 2, or a
// second arc above 39 under a first arc of 0 or 1.
SNMP_CLIENT_API Error EncodeOid(const Oid& oid, Bytes& out);

// Reads a length octet sequence; the length must fit the bytes that follow.
SNMP_CLIENT_API Error DecodeLength(Reader& in, size_t& length);
// Reads one TLV: its tag and a Reader over its content, advancing |in| past it.
SNMP_CLIENT_API Error DecodeTlv(Reader& in, uint8_t& tag, Reader& content);
// A TLV that must carry |tag|.
SNMP_CLIENT_API Error DecodeExpected(Reader& in, uint8_t tag, Reader& content);
// An INTEGER (tag 0x02) in the Integer32 range.
SNMP_CLIENT_API Error DecodeInteger(Reader& in, int32_t& value);
// Content octets of an unsigned type: up to |maxBits| (32 or 64) bits. A
// leading zero octet is allowed; so, as agents send them, is a value whose
// first octet has bit 8 set, taken as unsigned.
SNMP_CLIENT_API Error ParseUnsigned(Reader content, unsigned maxBits, uint64_t& value);
SNMP_CLIENT_API Error DecodeOctets(Reader& in, std::string& bytes);
SNMP_CLIENT_API Error DecodeNull(Reader& in);
// Content octets of an OBJECT IDENTIFIER.
SNMP_CLIENT_API Error ParseOid(Reader content, Oid& oid);
SNMP_CLIENT_API Error DecodeOid(Reader& in, Oid& oid);

// ---- varbinds, PDU, message -------------------------------------------------

// The value of |vb|. Counter64 and the exceptions need SNMPv2c (|version|
// 1); an invalid value is kBadValue.
SNMP_CLIENT_API Error EncodeValue(const Vb& vb, int32_t version, Bytes& out);
SNMP_CLIENT_API Error EncodeVb(const Vb& vb, int32_t version, Bytes& out);
SNMP_CLIENT_API Error EncodeVbList(const std::vector<Vb>& vbs, int32_t version, Bytes& out);
// GetRequest, GetNextRequest, Response, SetRequest and the other PDUs that
// share their layout (RFC 3416 3); not the SNMPv1 Trap.
SNMP_CLIENT_API Error EncodePdu(const Pdu& pdu, int32_t version, Bytes& out);
SNMP_CLIENT_API Error EncodeMessage(const Message& message, Bytes& out);

SNMP_CLIENT_API Error DecodeValue(Reader& in, Vb& vb);
SNMP_CLIENT_API Error DecodeVb(Reader& in, Vb& vb);
SNMP_CLIENT_API Error DecodeVbList(Reader& in, std::vector<Vb>& vbs);
SNMP_CLIENT_API Error DecodePdu(Reader& in, Pdu& pdu);
// A whole datagram: one message and nothing after it.
SNMP_CLIENT_API Error DecodeMessage(const uint8_t* data, size_t size, Message& message);

}  // namespace snmp_client::ber
