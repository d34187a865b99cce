// Vb, one variable binding: an OID and a value. A fresh binding holds NULL,
// the value of every request binding; a Response's binding holds whatever
// type the agent sent, or one of the SNMPv2 exceptions, which carry no value.
// Copies are deep. Not for concurrent use from two threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "snmp_client/address.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/oid.h"
#include "snmp_client/status.h"
#include "snmp_client/syntax.h"

namespace snmp_client {

class SNMP_CLIENT_API Vb {
 public:
  Vb() = default;
  explicit Vb(const Oid& oid) : oid_(oid) {}
  Vb(const Vb& other);
  Vb(Vb&& other) noexcept = default;
  Vb& operator=(const Vb& other);
  Vb& operator=(Vb&& other) noexcept = default;
  ~Vb();

  void set_oid(const Oid& oid) { oid_ = oid; }
  const Oid& get_oid() const { return oid_; }
  void get_oid(Oid& oid) const { oid = oid_; }
  // The OID as dotted decimal without a leading dot.
  const char* get_printable_oid() const { return oid_.get_printable(); }
  bool valid() const { return oid_.valid(); }

  // Replaces the value with a copy of |value| (an SnmpInt32, OctetStr,
  // IpAddress, Oid, Counter32, ...). An invalid value (an IpAddress from bad
  // text) is stored all the same, and a set carrying it is refused with
  // kSnmpBadRequest.
  void set_value(const SnmpSyntax& value);
  // Back to NULL.
  void set_null();
  // One of the SNMPv2 exception tags (kSyntaxNoSuchObject, ...); any other
  // tag is ignored. The binding then holds no value.
  void set_exception(uint32_t syntax);

  // The tag of the value: kSyntaxNull for a fresh binding, an exception tag
  // for an SNMPv2 exception, else the tag of the value held.
  uint32_t get_syntax() const { return syntax_; }
  // The value, or null for NULL and the exceptions. Owned by the binding.
  const SnmpSyntax* get_value_ptr() const { return value_.get(); }

  // An INTEGER's value. Other kinds: kSnmpWrongType, |value| untouched.
  int get_value(long& value) const;
  // Copies the value into |value| when it is the same kind (Counter32 into a
  // Counter32, OctetStr into an OctetStr, ...). Otherwise kSnmpWrongType
  // and |value| untouched.
  int get_value(SnmpSyntax& value) const;
  // Bounded read of an OCTET STRING (or Opaque): writes as many of its bytes
  // as fit into |buffer| of |size| bytes, then a zero byte. Returns 0 when
  // the whole value fitted, kSnmpValueTruncated when only the first
  // size - 1 bytes did, kSnmpWrongType (buffer untouched) for other kinds or
  // size 0.
  int get_value(char* buffer, size_t size) const;

  // The value as text (see each class's get_printable: an OCTET STRING with
  // unprintable bytes in hex, an OID without a leading dot, an IpAddress as
  // a dotted quad); null for NULL and the SNMPv2 exceptions. Valid until the
  // binding changes or dies.
  const char* get_printable_value() const;

 private:
  Oid oid_;
  uint32_t syntax_ = kSyntaxNull;
  std::unique_ptr<SnmpSyntax> value_;
};

}  // namespace snmp_client
