// The codec of ber.h. Clause numbers refer to X.690 unless said otherwise.
#include "ber.h"

#include <cstring>
#include <memory>

namespace snmp_client::ber {
namespace {

// Appends a TLV of |tag| whose content |body| appends, then puts the header
// in front of it once the content's length is known.
template <class Body>
Error Wrap(uint8_t tag, Bytes& out, Body&& body) {
  // An offset rather than an iterator, because |body| appends to |out| and may make it reallocate.
  const size_t start = out.size();
  Error error = body();
  if (error != Error::kNone) {
    // Removes what |body| had appended, so a failed call leaves |out| as it was. Nested calls each
    // undo their own part.
    out.resize(start);
    return error;
  }
  Bytes headerBytes;
  // Room for the tag, the first length octet and as many further octets as a size_t has.
  headerBytes.reserve(2 + sizeof(size_t));
  EncodeHeader(tag, out.size() - start, headerBytes);
  // The content moves up to make room, once for each level of nesting, so offsets into |out| taken
  // inside |body| are stale after this.
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), headerBytes.begin(),
             headerBytes.end());
  return Error::kNone;
}

// The types whose body is three integers and a binding list, which is what EncodePdu and DecodePdu
// handle. GetBulk fits because its non-repeaters and max-repetitions stand where the error status
// and index do. The SNMPv1 Trap-PDU is laid out differently and is refused.
bool IsRequestLikePdu(uint8_t tag) {
  switch (tag) {
    case kPduGetRequest:
    case kPduGetNextRequest:
    case kPduResponse:
    case kPduSetRequest:
    case kPduGetBulkRequest:
    case kPduInformRequest:
    case kPduTrapV2:
    case kPduReport: return true;
    default: return false;
  }
}

// Signed content octets (8.3.3), 1 to 8 of them.
Error ParseSigned(Reader content, int64_t& value) {
  if (content.empty()) return Error::kEmptyInteger;
  // Sign-extension octets carry no value; more than 8 that matter overflow.
  while (content.size > 1 && ((content.data[0] == 0x00 && (content.data[1] & 0x80) == 0) ||
                              (content.data[0] == 0xFF && (content.data[1] & 0x80) != 0))) {
    // An octet goes only if the next one still shows the same sign: 00 7F shrinks to 7F, but 00 80
    // stays, because 80 alone would read as -128.
    content.skip(1);
  }
  if (content.size > 8) return Error::kIntegerOverflow;
  // Starting from all ones extends a negative sign: FF 7F ends as ...FF7F, which is -129.
  uint64_t bits = (content.data[0] & 0x80) ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < content.size; ++i) bits = (bits << 8) | content.data[i];
  value = static_cast<int64_t>(bits);
  return Error::kNone;
}

// Parses at full width first, so that a value outside 32 bits is reported rather than cut. |value|
// is untouched on any error.
Error ParseInteger32(Reader content, int32_t& value) {
  int64_t wide = 0;
  Error error = ParseSigned(content, wide);
  if (error != Error::kNone) return error;
  if (wide < INT32_MIN || wide > INT32_MAX) return Error::kIntegerOverflow;
  value = static_cast<int32_t>(wide);
  return Error::kNone;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new Error has no text; a number outside
// the enumeration gets "unknown".
const char* ErrorName(Error error) {
  switch (error) {
    case Error::kNone: return "none";
    case Error::kTruncated: return "truncated";
    case Error::kIndefiniteLength: return "indefinite length";
    case Error::kLengthTooLarge: return "length too large";
    case Error::kHighTagNumber: return "multi-octet tag";
    case Error::kUnexpectedTag: return "unexpected tag";
    case Error::kEmptyInteger: return "empty integer";
    case Error::kIntegerOverflow: return "integer overflow";
    case Error::kBadNull: return "null with content";
    case Error::kEmptyOid: return "empty object identifier";
    case Error::kUnterminatedOid: return "unterminated sub-identifier";
    case Error::kOidOverflow: return "sub-identifier overflow";
    case Error::kOidTooLong: return "object identifier too long";
    case Error::kBadIpAddress: return "bad IpAddress length";
    case Error::kTrailingBytes: return "trailing bytes";
    case Error::kBadVersion: return "bad version";
    case Error::kBadPduType: return "bad PDU type";
    case Error::kBadValue: return "value not encodable";
    case Error::kBadOid: return "object identifier not encodable";
  }
  return "unknown";
}

// ---- building blocks: encode ------------------------------------------------

void EncodeLength(size_t length, Bytes& out) {
  // The short form holds up to 127 in one octet. Above that, the first octet is 0x80 plus the
  // count of length octets: 300 becomes 82 01 2C.
  if (length < 0x80) {
    out.push_back(static_cast<uint8_t>(length));
    return;
  }
  uint8_t octets[sizeof(size_t)];
  int count = 0;
  for (size_t rest = length; rest != 0; rest >>= 8) {
    // Collected from the low end, so the octets are written out in reverse below.
    octets[count++] = static_cast<uint8_t>(rest & 0xFF);
  }
  out.push_back(static_cast<uint8_t>(0x80 | count));
  while (count > 0) out.push_back(octets[--count]);
}

void EncodeHeader(uint8_t tag, size_t length, Bytes& out) {
  out.push_back(tag);
  EncodeLength(length, out);
}

// Writes the shortest two's complement form. 128 gives 00 80, since 80 alone would be negative,
// while -128 needs only 80.
void EncodeInteger(int64_t value, Bytes& out, uint8_t tag) {
  uint8_t octets[8];
  int count = 0;
  auto bits = static_cast<uint64_t>(value);
  do {
    octets[count++] = static_cast<uint8_t>(bits & 0xFF);
    // The shift is done on the signed type to bring in copies of the sign bit; an unsigned shift
    // would bring in zeros and spoil negative values.
    bits = static_cast<uint64_t>(static_cast<int64_t>(bits) >> 8);
    // Stop once what is left is pure sign extension of the last octet.
  } while (count < 8 && !((bits == 0 && (octets[count - 1] & 0x80) == 0) ||
                          (bits == ~uint64_t{0} && (octets[count - 1] & 0x80) != 0)));
  EncodeHeader(tag, static_cast<size_t>(count), out);
  while (count > 0) out.push_back(octets[--count]);
}

void EncodeUnsigned(uint64_t value, uint8_t tag, Bytes& out) {
  // Eight octets for the value and one for the zero that may have to lead it.
  uint8_t octets[9];
  int count = 0;
  do {
    octets[count++] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  } while (value != 0);
  // INTEGER content is signed, so a set top bit needs a zero in front: 200 is sent as 00 C8.
  if (octets[count - 1] & 0x80) octets[count++] = 0;
  EncodeHeader(tag, static_cast<size_t>(count), out);
  while (count > 0) out.push_back(octets[--count]);
}

void EncodeOctets(const void* data, size_t size, Bytes& out, uint8_t tag) {
  EncodeHeader(tag, size, out);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // With size 0 the pointer is not used, so it may be null then.
  if (size != 0) out.insert(out.end(), bytes, bytes + size);
}

void EncodeNull(Bytes& out, uint8_t tag) { EncodeHeader(tag, 0, out); }

// Base 128, most significant group first, bit 8 set on all but the last.
static void EncodeSubidentifier(uint64_t value, Bytes& out) {
  // Ten groups of seven bits cover all 64 bits of the value.
  uint8_t groups[10];
  int count = 0;
  do {
    // 300 is 2 * 128 + 44, so the groups are 2C and 02, and the output is 82 2C.
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

Error EncodeOid(const Oid& oid, Bytes& out) {
  // 8.19.4: the first two arcs share one sub-identifier, 40 * X + Y.
  if (oid.len() < 2 || oid[0] > 2 || (oid[0] < 2 && oid[1] > 39)) return Error::kBadOid;
  return Wrap(kTagOid, out, [&] {
    // Widened before the multiplication, because under arc 2 the sum may pass 32 bits:
    // 2.4294967295 gives 4294967375. A small case is 1.3, which gives 43, or 2B.
    EncodeSubidentifier(uint64_t{oid[0]} * 40 + oid[1], out);
    for (size_t i = 2; i < oid.len(); ++i) EncodeSubidentifier(oid[i], out);
    return Error::kNone;
  });
}

// ---- building blocks: decode ------------------------------------------------

Error DecodeLength(Reader& in, size_t& length) {
  if (in.empty()) return Error::kTruncated;
  const uint8_t first = in.data[0];
  // From here |in| moves even if a later check fails; DecodeTlv passes a copy for that reason.
  in.skip(1);
  if (first < 0x80) {
    length = first;
  } else if (first == 0x80) {
    return Error::kIndefiniteLength;  // 8.1.3.6; RFC 3417 8 allows definite only
  } else {
    const size_t count = first & 0x7F;  // 8.1.3.5
    // Four octets fit a 32-bit size_t, so the shifts below lose nothing. Leading zeros count
    // towards the four, but a longer form than needed is accepted: 81 05 is 5.
    if (count > 4) return Error::kLengthTooLarge;
    if (in.size < count) return Error::kTruncated;
    size_t value = 0;
    for (size_t i = 0; i < count; ++i) value = (value << 8) | in.data[i];
    in.skip(count);
    length = value;
  }
  // Compared with what is left after the length octets. This bound keeps each content Reader
  // inside the buffer.
  if (length > in.size) return Error::kTruncated;
  return Error::kNone;
}

// Reads one element and moves |in| past it, on success only. |content| is a view into the same
// buffer, not a copy, so the buffer must outlive it.
Error DecodeTlv(Reader& in, uint8_t& tag, Reader& content) {
  if (in.empty()) return Error::kTruncated;
  Reader rest = in;
  const uint8_t t = rest.data[0];
  // Low five bits all set announce a tag number that continues in further octets, and |tag| has
  // room for one octet only.
  if ((t & 0x1F) == 0x1F) return Error::kHighTagNumber;  // 8.1.2.4
  rest.skip(1);
  size_t length = 0;
  Error error = DecodeLength(rest, length);
  if (error != Error::kNone) return error;
  tag = t;
  content = Reader(rest.data, length);
  rest.skip(length);
  in = rest;
  return Error::kNone;
}

// A wrong tag leaves |in| where it was, so the element can be read again, but |content| has
// already been overwritten.
Error DecodeExpected(Reader& in, uint8_t tag, Reader& content) {
  Reader rest = in;
  uint8_t got = 0;
  Error error = DecodeTlv(rest, got, content);
  if (error != Error::kNone) return error;
  if (got != tag) return Error::kUnexpectedTag;
  in = rest;
  return Error::kNone;
}

// When the number itself is bad, |in| is already past the element; DecodePdu and DecodeMessage
// give up on any error and do not read on.
Error DecodeInteger(Reader& in, int32_t& value) {
  Reader content;
  Error error = DecodeExpected(in, kTagInteger, content);
  if (error != Error::kNone) return error;
  return ParseInteger32(content, value);
}

// Takes the octets as unsigned, so a lone FF is 255 and not -1. Leading zeros are dropped before
// the size check: with |maxBits| 32, 00 FF FF FF FF passes and 01 00 00 00 00 overflows.
Error ParseUnsigned(Reader content, unsigned maxBits, uint64_t& value) {
  if (content.empty()) return Error::kEmptyInteger;
  while (content.size > 1 && content.data[0] == 0x00) content.skip(1);
  if (content.size * 8 > maxBits) return Error::kIntegerOverflow;
  uint64_t result = 0;
  for (size_t i = 0; i < content.size; ++i) result = (result << 8) | content.data[i];
  value = result;
  return Error::kNone;
}

Error DecodeOctets(Reader& in, std::string& bytes) {
  Reader content;
  Error error = DecodeExpected(in, kTagOctets, content);
  if (error != Error::kNone) return error;
  // A copy, so the string stays valid after the receive buffer is gone.
  bytes.assign(reinterpret_cast<const char*>(content.data), content.size);
  return Error::kNone;
}

Error DecodeNull(Reader& in) {
  Reader content;
  Error error = DecodeExpected(in, kTagNull, content);
  if (error != Error::kNone) return error;
  return content.empty() ? Error::kNone : Error::kBadNull;
}

Error ParseOid(Reader content, Oid& oid) {
  if (content.empty()) return Error::kEmptyOid;
  // One element holds the whole OID, whose length is bounded by kMaxLength; the first
  // sub-identifier fills two places and each later one fills one.
  uint32_t ids[Oid::kMaxLength];
  size_t count = 0;
  bool first = true;
  while (!content.empty()) {
    uint64_t value = 0;
    for (;;) {
      if (content.empty()) return Error::kUnterminatedOid;
      const uint8_t octet = content.data[0];
      content.skip(1);
      // The limit is tested after every octet, so the value is at most a little over 32 bits
      // before the next shift and cannot overflow 64. Leading 80 octets add nothing and are
      // accepted.
      value = (value << 7) | (octet & 0x7F);
      // The first sub-identifier holds 40 * X + Y with Y up to 2^32 - 1.
      if (value > (first ? uint64_t{UINT32_MAX} + 80 : uint64_t{UINT32_MAX})) {
        return Error::kOidOverflow;
      }
      if ((octet & 0x80) == 0) break;
    }
    if (first) {
      // Undoes 40 * X + Y: 43 gives 1.3, and 120 gives 2.40 because X never exceeds 2. The limit
      // above leaves room for the 80, so Y fits 32 bits.
      const uint32_t x = value < 40 ? 0 : value < 80 ? 1 : 2;
      ids[count++] = x;
      ids[count++] = static_cast<uint32_t>(value - uint64_t{x} * 40);
      first = false;
    } else {
      // Tested before the write, so an OID of exactly kMaxLength arcs passes and one more is
      // refused.
      if (count == Oid::kMaxLength) return Error::kOidTooLong;
      ids[count++] = static_cast<uint32_t>(value);
    }
  }
  // Assigned only after all the content has been read, so an error leaves |oid| unchanged.
  oid = Oid(ids, count);
  return Error::kNone;
}

Error DecodeOid(Reader& in, Oid& oid) {
  Reader content;
  Error error = DecodeExpected(in, kTagOid, content);
  if (error != Error::kNone) return error;
  return ParseOid(content, oid);
}

// ---- varbinds, PDU, message: encode -----------------------------------------

Error EncodeValue(const Vb& vb, int32_t version, Bytes& out) {
  // The tag selects the case and the dynamic_cast then confirms the class of the object; a
  // mismatch ends in kBadValue instead of a wrong read.
  const uint32_t syntax = vb.get_syntax();
  const SnmpSyntax* value = vb.get_value_ptr();
  if (syntax == kSyntaxNull) {
    EncodeNull(out);
    return Error::kNone;
  }
  if (IsExceptionSyntax(syntax)) {
    if (version != 1) return Error::kBadValue;  // SNMPv2 only (RFC 3416 3)
    // An exception is sent as its own tag with no content, in place of the value.
    EncodeNull(out, static_cast<uint8_t>(syntax));
    return Error::kNone;
  }
  // NULL and the exceptions, which hold no object, have returned by now, so a null pointer here is
  // an error. An IpAddress from bad text stops here too.
  if (value == nullptr || !value->valid()) return Error::kBadValue;
  switch (syntax) {
    case kSyntaxInteger:
      if (const auto* v = dynamic_cast<const SnmpInt32*>(value)) {
        EncodeInteger(v->value(), out);
        return Error::kNone;
      }
      break;
    case kSyntaxOctets:
    case kSyntaxOpaque:
      if (const auto* v = dynamic_cast<const OctetStr*>(value)) {
        // The tag comes from the binding, which keeps OCTET STRING and Opaque apart although they
        // share this code.
        EncodeOctets(v->data(), v->len(), out, static_cast<uint8_t>(syntax));
        return Error::kNone;
      }
      break;
    case kSyntaxOid:
      if (const auto* v = dynamic_cast<const Oid*>(value)) return EncodeOid(*v, out);
      break;
    case kSyntaxIpAddress:
      if (const auto* v = dynamic_cast<const IpAddress*>(value)) {
        EncodeOctets(v->data(), 4, out, kSyntaxIpAddress);
        return Error::kNone;
      }
      break;
    case kSyntaxCounter32:
    case kSyntaxGauge32:
    case kSyntaxTimeTicks:
      if (const auto* v = dynamic_cast<const SnmpUInt32*>(value)) {
        // The three types differ on the wire only in the tag, so it must be |syntax| and not a
        // constant.
        EncodeUnsigned(v->value(), static_cast<uint8_t>(syntax), out);
        return Error::kNone;
      }
      break;
    case kSyntaxCounter64:
      // Not in SNMPv1 (RFC 2576 4.1.2).
      if (const auto* v = dynamic_cast<const Counter64*>(value); v != nullptr && version == 1) {
        EncodeUnsigned(v->value(), kSyntaxCounter64, out);
        return Error::kNone;
      }
      break;
    default: break;
  }
  // Reached for a tag without a case, an object of another class, or a Counter64 in a version 0
  // message.
  return Error::kBadValue;
}

// The name goes out before the value; if the value cannot be encoded, Wrap takes the name back out
// as well.
Error EncodeVb(const Vb& vb, int32_t version, Bytes& out) {
  return Wrap(kTagSequence, out, [&] {
    Error error = EncodeOid(vb.get_oid(), out);
    if (error != Error::kNone) return error;
    return EncodeValue(vb, version, out);
  });
}

// One binding that fails discards the whole list. An empty list is valid and gives 30 00.
Error EncodeVbList(const std::vector<Vb>& vbs, int32_t version, Bytes& out) {
  return Wrap(kTagSequence, out, [&] {
    for (const Vb& vb : vbs) {
      Error error = EncodeVb(vb, version, out);
      if (error != Error::kNone) return error;
    }
    return Error::kNone;
  });
}

// The type is checked before anything is written and then serves as the outer tag. |version| is
// not written here; it only decides which values EncodeValue allows.
Error EncodePdu(const Pdu& pdu, int32_t version, Bytes& out) {
  if (!IsRequestLikePdu(pdu.get_type())) return Error::kBadPduType;
  return Wrap(pdu.get_type(), out, [&] {
    EncodeInteger(pdu.get_request_id(), out);
    EncodeInteger(pdu.get_error_status(), out);
    EncodeInteger(pdu.get_error_index(), out);
    return EncodeVbList(pdu.vbs(), version, out);
  });
}

// The version is the number on the wire: 0 for SNMPv1, 1 for SNMPv2c. All lengths are settled from
// the inside out by the nested Wrap calls, and a failure at any depth leaves |out| as it was.
Error EncodeMessage(const Message& message, Bytes& out) {
  if (message.version != 0 && message.version != 1) return Error::kBadVersion;
  return Wrap(kTagSequence, out, [&] {
    EncodeInteger(message.version, out);
    EncodeOctets(message.community.data(), message.community.size(), out);
    return EncodePdu(message.pdu, message.version, out);
  });
}

// ---- varbinds, PDU, message: decode -----------------------------------------

Error DecodeValue(Reader& in, Vb& vb) {
  uint8_t tag = 0;
  Reader content;
  // |in| moves past the element here, even if its content is refused below; DecodeVb reads from a
  // Reader of its own, so its caller sees no change.
  Error error = DecodeTlv(in, tag, content);
  if (error != Error::kNone) return error;
  switch (tag) {
    case kTagInteger: {
      int32_t value = 0;
      error = ParseInteger32(content, value);
      if (error == Error::kNone) vb.set_value(SnmpInt32(value));
      return error;
    }
    case kSyntaxOctets: vb.set_value(OctetStr(content.data, content.size)); return Error::kNone;
    case kSyntaxOpaque: vb.set_value(OpaqueStr(content.data, content.size)); return Error::kNone;
    case kTagNull:
      if (!content.empty()) return Error::kBadNull;
      vb.set_null();
      return Error::kNone;
    case kTagOid: {
      Oid oid;
      error = ParseOid(content, oid);
      if (error == Error::kNone) vb.set_value(oid);
      return error;
    }
    case kSyntaxIpAddress:
      // The size is checked first because the constructor is given only a pointer and cannot tell
      // how many octets there are.
      if (content.size != 4) return Error::kBadIpAddress;
      vb.set_value(IpAddress(content.data));
      return Error::kNone;
    case kSyntaxCounter32:
    case kSyntaxGauge32:
    case kSyntaxTimeTicks: {
      uint64_t value = 0;
      // The limit of 32 bits makes the narrowing cast below lossless.
      error = ParseUnsigned(content, 32, value);
      if (error != Error::kNone) return error;
      const auto v = static_cast<uint32_t>(value);
      if (tag == kSyntaxCounter32)
        vb.set_value(Counter32(v));
      else if (tag == kSyntaxGauge32)
        vb.set_value(Gauge32(v));
      else
        vb.set_value(TimeTicks(v));
      return Error::kNone;
    }
    case kSyntaxCounter64: {
      uint64_t value = 0;
      // There is no version argument here, so Counter64 and the exceptions are decoded for both
      // versions, while EncodeValue writes them for version 1 only.
      error = ParseUnsigned(content, 64, value);
      if (error == Error::kNone) vb.set_value(Counter64(value));
      return error;
    }
    case kSyntaxNoSuchObject:
    case kSyntaxNoSuchInstance:
    case kSyntaxEndOfMibView:
      if (!content.empty()) return Error::kBadNull;
      vb.set_exception(tag);
      return Error::kNone;
    default: return Error::kUnexpectedTag;
  }
}

// Works on copies and hands over |vb| and |in| at the end, so an error changes neither.
Error DecodeVb(Reader& in, Vb& vb) {
  Reader rest = in;
  Reader content;
  Error error = DecodeExpected(rest, kTagSequence, content);
  if (error != Error::kNone) return error;
  Oid oid;
  error = DecodeOid(content, oid);
  if (error != Error::kNone) return error;
  Vb decoded(oid);
  error = DecodeValue(content, decoded);
  if (error != Error::kNone) return error;
  // A binding is exactly a name and a value; a third element inside the sequence is refused.
  if (!content.empty()) return Error::kTrailingBytes;
  vb = std::move(decoded);
  in = rest;
  return Error::kNone;
}

Error DecodeVbList(Reader& in, std::vector<Vb>& vbs) {
  Reader rest = in;
  Reader content;
  Error error = DecodeExpected(rest, kTagSequence, content);
  if (error != Error::kNone) return error;
  // Each binding takes at least 6 octets (30 04 06 00 05 00 would be the
  // smallest shape), so the count is bounded by the bytes at hand.
  std::vector<Vb> decoded;
  // Each successful pass consumes a whole binding, so the loop ends exactly at the end of the
  // content. An empty list gives an empty vector.
  while (!content.empty()) {
    Vb vb;
    error = DecodeVb(content, vb);
    if (error != Error::kNone) return error;
    decoded.push_back(std::move(vb));
  }
  // Replaces the old bindings in one step, only after every new one was read.
  vbs = std::move(decoded);
  in = rest;
  return Error::kNone;
}

Error DecodePdu(Reader& in, Pdu& pdu) {
  Reader rest = in;
  uint8_t tag = 0;
  Reader content;
  Error error = DecodeTlv(rest, tag, content);
  if (error != Error::kNone) return error;
  // Checked before the body, since other types need not have the three integers read next.
  if (!IsRequestLikePdu(tag)) return Error::kBadPduType;
  int32_t requestId = 0, errorStatus = 0, errorIndex = 0;
  // The three calls share |content|, which each one advances, so their order must match the order
  // on the wire.
  if ((error = DecodeInteger(content, requestId)) != Error::kNone) return error;
  if ((error = DecodeInteger(content, errorStatus)) != Error::kNone) return error;
  if ((error = DecodeInteger(content, errorIndex)) != Error::kNone) return error;
  std::vector<Vb> vbs;
  if ((error = DecodeVbList(content, vbs)) != Error::kNone) return error;
  if (!content.empty()) return Error::kTrailingBytes;
  // Nothing is stored before this point, so a bad PDU leaves |pdu| as it was.
  pdu.set_type(tag);
  pdu.set_request_id(requestId);
  pdu.set_error_status(errorStatus);
  pdu.set_error_index(errorIndex);
  pdu.vbs() = std::move(vbs);
  in = rest;
  return Error::kNone;
}

// Decodes a complete datagram. The results are copied out of |data|, which may be reused
// afterwards, and |message| changes only on success.
Error DecodeMessage(const uint8_t* data, size_t size, Message& message) {
  Reader in(data, size);
  Reader content;
  Error error = DecodeExpected(in, kTagSequence, content);
  if (error != Error::kNone) return error;
  // The outer sequence must fill the buffer exactly; octets after it are an error, not a second
  // message.
  if (!in.empty()) return Error::kTrailingBytes;
  int32_t version = 0;
  if ((error = DecodeInteger(content, version)) != Error::kNone) return error;
  // Tested before going on because an SNMPv3 message (version 3) has a header here instead of a
  // community string.
  if (version != 0 && version != 1) return Error::kBadVersion;
  std::string community;
  if ((error = DecodeOctets(content, community)) != Error::kNone) return error;
  Pdu pdu;
  if ((error = DecodePdu(content, pdu)) != Error::kNone) return error;
  // Nothing may follow the PDU inside the sequence either; the check at the top saw only what lies
  // outside it.
  if (!content.empty()) return Error::kTrailingBytes;
  message.version = version;
  message.community = std::move(community);
  message.pdu = std::move(pdu);
  return Error::kNone;
}

}  // namespace snmp_client::ber
