// Vb and Pdu: bindings with owned values, and the list that carries them.
#include "snmp_client/vb.h"

#include <cstring>

#include "snmp_client/error_status_names.h"
#include "snmp_client/pdu.h"

namespace snmp_client {

// Keeps an Oid and a value together in each binding and copies both deeply. A Vb owns its value
// through value_, cloned on the way in and on every copy, so the caller's object may go away
// afterwards. syntax_ is kept beside it because a null or an exception has a syntax but no value
// object. Pdu stores its Vbs by value, so get_vb and set_vb exchange copies.
Vb::Vb(const Vb& other)
    : oid_(other.oid_),
      syntax_(other.syntax_),
      value_(other.value_ ? other.value_->clone() : nullptr) {}

Vb& Vb::operator=(const Vb& other) {
  if (this != &other) {
    oid_ = other.oid_;
    syntax_ = other.syntax_;
    value_.reset(other.value_ ? other.value_->clone() : nullptr);
  }
  return *this;
}

Vb::~Vb() = default;

void Vb::set_value(const SnmpSyntax& value) {
  value_.reset(value.clone());
  syntax_ = value.get_syntax();
}

void Vb::set_null() {
  value_.reset();
  syntax_ = kSyntaxNull;
}

void Vb::set_exception(uint32_t syntax) {
  // Any other syntax is ignored and the binding stays as it was, so syntax_ cannot come to name a
  // kind of value that value_ does not hold.
  if (!IsExceptionSyntax(syntax)) return;
  value_.reset();
  syntax_ = syntax;
}

int Vb::get_value(long& value) const {
  const auto* integer = dynamic_cast<const SnmpInt32*>(value_.get());
  if (integer == nullptr) return kSnmpWrongType;
  value = integer->value();
  return kSnmpSuccess;
}

int Vb::get_value(SnmpSyntax& value) const {
  if (value_ == nullptr || !value.assign(*value_)) return kSnmpWrongType;
  return kSnmpSuccess;
}

int Vb::get_value(char* buffer, size_t size) const {
  const auto* octets = dynamic_cast<const OctetStr*>(value_.get());
  if (octets == nullptr || buffer == nullptr || size == 0) return kSnmpWrongType;
  // One place is kept for the terminator: five bytes in a buffer of five give count 4 and a
  // truncated status, while a buffer of six takes all five.
  const size_t count = octets->len() < size ? octets->len() : size - 1;
  if (count != 0) std::memcpy(buffer, octets->data(), count);
  buffer[count] = '\0';
  return count == octets->len() ? kSnmpSuccess : kSnmpValueTruncated;
}

const char* Vb::get_printable_value() const { return value_ ? value_->get_printable() : nullptr; }

// ---- Pdu --------------------------------------------------------------------

Pdu& Pdu::operator+=(const Vb& vb) {
  vbs_.push_back(vb);
  return *this;
}

bool Pdu::get_vb(Vb& vb, int index) const {
  // Tested while still signed: a negative index cast to size_t would become a huge one.
  if (index < 0 || index >= get_vb_count()) return false;
  vb = vbs_[static_cast<size_t>(index)];
  return true;
}

bool Pdu::set_vb(const Vb& vb, int index) {
  if (index < 0 || index >= get_vb_count()) return false;
  vbs_[static_cast<size_t>(index)] = vb;
  return true;
}

void Pdu::clear() {
  vbs_.clear();
  error_status_ = 0;
  error_index_ = 0;
}

const char* ErrorStatusName(int errorStatus) {
  const char* name = KnownErrorStatusName(errorStatus);
  return name != nullptr ? name : "unknown";
}

}  // namespace snmp_client
