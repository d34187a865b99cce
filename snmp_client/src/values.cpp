// The value classes of syntax.h, oid.h, octet_str.h and IpAddress of
// address.h: storage, text forms and same-kind assignment.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "snmp_client/address.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/oid.h"
#include "snmp_client/syntax.h"

namespace snmp_client {

// Holds the values an SNMP binding can carry and converts them to and from text. The parsing
// constructors take the whole text or nothing: a refused Oid stays empty and a refused IpAddress
// is flagged invalid. get_printable writes into text_ and returns a pointer to it, so a later call
// on the same value overwrites the earlier text. clone returns a new heap object that the caller
// owns, while assign copies only between values of one syntax, as SameKind checks, and changes
// nothing when it returns false.
SnmpSyntax::~SnmpSyntax() = default;

// |source| as a T when it is the same kind of value as |self|, else null.
template <class T>
static const T* SameKind(const SnmpSyntax& source, const SnmpSyntax& self) {
  // The syntax is compared first because Counter32, Gauge32 and TimeTicks share SnmpUInt32's
  // assign: the cast alone would let a Gauge32 be copied into a Counter32.
  if (source.get_syntax() != self.get_syntax()) return nullptr;
  return dynamic_cast<const T*>(&source);
}

// ---- SnmpInt32 and the unsigned kinds --------------------------------------

const char* SnmpInt32::get_printable() const {
  std::snprintf(text_, sizeof text_, "%" PRId32, value_);
  return text_;
}

SnmpSyntax* SnmpInt32::clone() const { return new SnmpInt32(*this); }

bool SnmpInt32::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<SnmpInt32>(source, *this);
  if (other == nullptr) return false;
  value_ = other->value_;
  return true;
}

const char* SnmpUInt32::get_printable() const {
  std::snprintf(text_, sizeof text_, "%" PRIu32, value_);
  return text_;
}

bool SnmpUInt32::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<SnmpUInt32>(source, *this);
  if (other == nullptr) return false;
  value_ = other->value_;
  return true;
}

SnmpSyntax* Counter32::clone() const { return new Counter32(*this); }
SnmpSyntax* Gauge32::clone() const { return new Gauge32(*this); }
SnmpSyntax* TimeTicks::clone() const { return new TimeTicks(*this); }

const char* Counter64::get_printable() const {
  std::snprintf(text_, sizeof text_, "%" PRIu64, value_);
  return text_;
}

SnmpSyntax* Counter64::clone() const { return new Counter64(*this); }

bool Counter64::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<Counter64>(source, *this);
  if (other == nullptr) return false;
  value_ = other->value_;
  return true;
}

// ---- Oid --------------------------------------------------------------------

Oid::Oid(const char* dotted) {
  if (dotted == nullptr) return;
  const char* p = dotted;
  if (*p == '.') ++p;
  if (*p == '\0') return;
  // Parsed into a local list that reaches ids_ only at the end, so every early return leaves the
  // Oid empty.
  std::vector<uint32_t> ids;
  for (;;) {
    if (*p < '0' || *p > '9') return;  // empty component or not a digit
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + static_cast<uint64_t>(*p - '0');
      // Checked after each digit, so value never exceeds 42949672959 (4294967295 * 10 + 9) and
      // cannot wrap its 64 bits. "4294967296" is refused at its last digit.
      if (value > UINT32_MAX) return;
      ++p;
    }
    if (ids.size() == kMaxLength) return;
    ids.push_back(static_cast<uint32_t>(value));
    if (*p == '\0') break;
    if (*p != '.') return;
    // The digit check at the top of the loop runs again after each dot, which is what refuses a
    // trailing one: in "1.3." it meets the end of the text.
    ++p;
  }
  ids_ = std::move(ids);
}

Oid::Oid(const uint32_t* ids, size_t count) {
  if (ids == nullptr || count > kMaxLength) return;
  ids_.assign(ids, ids + count);
}

// Appending to an Oid already at kMaxLength empties it, so an overlong name does not survive as
// its own prefix.
Oid& Oid::operator+=(uint32_t id) {
  if (ids_.size() >= kMaxLength) {
    ids_.clear();
  } else {
    ids_.push_back(id);
  }
  return *this;
}

// The first differing id decides, by number; if there is none, the shorter Oid comes first.
// 1.3.6.1.2 against 1.3.6.1.10 differs at index 4, where 2 < 10 gives -1.
int Oid::compare(const Oid& other) const {
  const size_t n = ids_.size() < other.ids_.size() ? ids_.size() : other.ids_.size();
  for (size_t i = 0; i < n; ++i) {
    if (ids_[i] != other.ids_[i]) return ids_[i] < other.ids_[i] ? -1 : 1;
  }
  if (ids_.size() == other.ids_.size()) return 0;
  return ids_.size() < other.ids_.size() ? -1 : 1;
}

bool Oid::starts_with(const Oid& prefix) const {
  // std::equal reads as many ids from this Oid as the prefix has, so a longer prefix must be
  // turned away before it. An empty prefix matches every Oid.
  if (prefix.ids_.size() > ids_.size()) return false;
  return std::equal(prefix.ids_.begin(), prefix.ids_.end(), ids_.begin());
}

std::string Oid::to_string() const {
  std::string text;
  text.reserve(ids_.size() * 4);
  // Room for the longest part: a dot, the ten digits of 4294967295 and the terminator make 12.
  char part[12];
  for (size_t i = 0; i < ids_.size(); ++i) {
    int n = std::snprintf(part, sizeof part, i == 0 ? "%" PRIu32 : ".%" PRIu32, ids_[i]);
    text.append(part, static_cast<size_t>(n));
  }
  return text;
}

const char* Oid::get_printable() const {
  text_ = to_string();
  return text_.c_str();
}

SnmpSyntax* Oid::clone() const { return new Oid(*this); }

bool Oid::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<Oid>(source, *this);
  if (other == nullptr) return false;
  ids_ = other->ids_;
  return true;
}

// ---- OctetStr ---------------------------------------------------------------

OctetStr::OctetStr(const char* text) {
  if (text != nullptr) bytes_.assign(text);
}

OctetStr::OctetStr(const unsigned char* data, size_t length) {
  if (data != nullptr) bytes_.assign(reinterpret_cast<const char*>(data), length);
}

static bool IsPrintableByte(unsigned char c) {
  return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n';
}

std::string OctetStr::get_printable_hex() const {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Without this return the size below, 0 * 3 - 1, would wrap to the largest size_t.
  if (bytes_.empty()) return text;
  text.resize(bytes_.size() * 3 - 1);
  for (size_t i = 0; i < bytes_.size(); ++i) {
    // char may be signed: as unsigned char 0xE9 gives the indexes 14 and 9, while a negative value
    // would index before kDigits.
    const auto c = static_cast<unsigned char>(bytes_[i]);
    text[i * 3] = kDigits[c >> 4];
    text[i * 3 + 1] = kDigits[c & 0x0F];
    if (i + 1 < bytes_.size()) text[i * 3 + 2] = ' ';
  }
  return text;
}

// A single byte outside the printable set turns the whole value into hex, not just that byte. An
// empty value prints as an empty string.
const char* OctetStr::get_printable() const {
  bool printable = true;
  for (char c : bytes_) {
    if (!IsPrintableByte(static_cast<unsigned char>(c))) {
      printable = false;
      break;
    }
  }
  text_ = printable ? bytes_ : get_printable_hex();
  return text_.c_str();
}

SnmpSyntax* OctetStr::clone() const { return new OctetStr(*this); }

bool OctetStr::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<OctetStr>(source, *this);
  if (other == nullptr) return false;
  bytes_ = other->bytes_;
  return true;
}

SnmpSyntax* OpaqueStr::clone() const { return new OpaqueStr(*this); }

// ---- IpAddress --------------------------------------------------------------

IpAddress::IpAddress(const char* dotted) {
  valid_ = false;
  if (dotted == nullptr) return;
  // Filled first and copied to bytes_ only when all four numbers are good, so refused text leaves
  // none of its bytes behind.
  unsigned char bytes[4];
  const char* p = dotted;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != '.') return;
      ++p;
    }
    unsigned value = 0;
    int digits = 0;
    // Stopping after three digits keeps value at 999 or less. In "1111.0.0.1" the fourth 1 then
    // stands where the next round wants a dot. Digits are decimal even after a leading zero: "010"
    // is 10.
    while (*p >= '0' && *p <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
      ++digits;
    }
    if (digits == 0 || value > 255) return;
    bytes[i] = static_cast<unsigned char>(value);
  }
  if (*p != '\0') return;
  std::memcpy(bytes_, bytes, 4);
  valid_ = true;
}

IpAddress::IpAddress(const unsigned char bytes[4]) { std::memcpy(bytes_, bytes, 4); }

// The flag counts as well as the bytes, so an invalid address never equals a valid one.
bool operator==(const IpAddress& a, const IpAddress& b) {
  return a.valid_ == b.valid_ && std::memcmp(a.bytes_, b.bytes_, 4) == 0;
}

const char* IpAddress::get_printable() const {
  std::snprintf(text_, sizeof text_, "%u.%u.%u.%u", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);
  return text_;
}

SnmpSyntax* IpAddress::clone() const { return new IpAddress(*this); }

bool IpAddress::assign(const SnmpSyntax& source) {
  const auto* other = SameKind<IpAddress>(source, *this);
  if (other == nullptr) return false;
  std::memcpy(bytes_, other->bytes_, 4);
  // The flag travels with the bytes: assigning from an invalid address succeeds and makes this one
  // invalid too.
  valid_ = other->valid_;
  return true;
}

}  // namespace snmp_client
