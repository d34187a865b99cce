// SnmpSyntax, the base of every value a variable binding can hold, and the
// ASN.1 tags of the SNMP types (RFC 2578 7.1, RFC 3416 3). Values are plain
// copyable objects; clone() gives an owned copy of any of them.
#pragma once

#include <cstdint>

#include "snmp_client/export.h"

namespace snmp_client {

// The tags as they appear on the wire; Vb::get_syntax answers one of these.
inline constexpr uint32_t kSyntaxInteger = 0x02;    // INTEGER, Integer32
inline constexpr uint32_t kSyntaxOctets = 0x04;     // OCTET STRING
inline constexpr uint32_t kSyntaxNull = 0x05;       // NULL (the request's value)
inline constexpr uint32_t kSyntaxOid = 0x06;        // OBJECT IDENTIFIER
inline constexpr uint32_t kSyntaxIpAddress = 0x40;  // [APPLICATION 0]
inline constexpr uint32_t kSyntaxCounter32 = 0x41;  // [APPLICATION 1]
inline constexpr uint32_t kSyntaxGauge32 = 0x42;    // [APPLICATION 2], Unsigned32
inline constexpr uint32_t kSyntaxTimeTicks = 0x43;  // [APPLICATION 3]
inline constexpr uint32_t kSyntaxOpaque = 0x44;     // [APPLICATION 4]
inline constexpr uint32_t kSyntaxCounter64 = 0x46;  // [APPLICATION 6], v2c only
// SNMPv2 exceptions (RFC 3416 3): a binding that carries one has no value.
inline constexpr uint32_t kSyntaxNoSuchObject = 0x80;
inline constexpr uint32_t kSyntaxNoSuchInstance = 0x81;
inline constexpr uint32_t kSyntaxEndOfMibView = 0x82;

// True for the three SNMPv2 exception tags.
inline constexpr bool IsExceptionSyntax(uint32_t syntax) {
  return syntax == kSyntaxNoSuchObject || syntax == kSyntaxNoSuchInstance ||
         syntax == kSyntaxEndOfMibView;
}

class SNMP_CLIENT_API SnmpSyntax {
 public:
  virtual ~SnmpSyntax();

  // The ASN.1 tag of this kind of value.
  virtual uint32_t get_syntax() const = 0;
  // False for a value built from text that does not parse.
  virtual bool valid() const { return true; }
  // The value as text; never null. Valid until the value changes or dies.
  virtual const char* get_printable() const = 0;
  // A new copy of this value; the caller owns it.
  virtual SnmpSyntax* clone() const = 0;
  // Copies |source| into this value when both are the same kind (equal
  // get_syntax); returns false and leaves this value as it was otherwise.
  virtual bool assign(const SnmpSyntax& source) = 0;

 protected:
  SnmpSyntax() = default;
  SnmpSyntax(const SnmpSyntax&) = default;
  SnmpSyntax& operator=(const SnmpSyntax&) = default;
};

// A signed 32-bit INTEGER.
class SNMP_CLIENT_API SnmpInt32 : public SnmpSyntax {
 public:
  SnmpInt32(int32_t value = 0) : value_(value) {}

  int32_t value() const { return value_; }
  operator int32_t() const { return value_; }
  SnmpInt32& operator=(int32_t value) {
    value_ = value;
    return *this;
  }

  uint32_t get_syntax() const override { return kSyntaxInteger; }
  const char* get_printable() const override;
  SnmpSyntax* clone() const override;
  bool assign(const SnmpSyntax& source) override;

 private:
  int32_t value_;
  mutable char text_[16] = {};
};

// The unsigned 32-bit kinds share their storage and differ only in tag.
class SNMP_CLIENT_API SnmpUInt32 : public SnmpSyntax {
 public:
  uint32_t value() const { return value_; }
  operator uint32_t() const { return value_; }
  void set_value(uint32_t value) { value_ = value; }

  const char* get_printable() const override;
  bool assign(const SnmpSyntax& source) override;

 protected:
  explicit SnmpUInt32(uint32_t value) : value_(value) {}

 private:
  uint32_t value_;
  mutable char text_[16] = {};
};

class SNMP_CLIENT_API Counter32 : public SnmpUInt32 {
 public:
  Counter32(uint32_t value = 0) : SnmpUInt32(value) {}
  uint32_t get_syntax() const override { return kSyntaxCounter32; }
  SnmpSyntax* clone() const override;
};

// Gauge32 is also Unsigned32: one tag for both (RFC 2578 7.1.11).
class SNMP_CLIENT_API Gauge32 : public SnmpUInt32 {
 public:
  Gauge32(uint32_t value = 0) : SnmpUInt32(value) {}
  uint32_t get_syntax() const override { return kSyntaxGauge32; }
  SnmpSyntax* clone() const override;
};

// Hundredths of a second.
class SNMP_CLIENT_API TimeTicks : public SnmpUInt32 {
 public:
  TimeTicks(uint32_t value = 0) : SnmpUInt32(value) {}
  uint32_t get_syntax() const override { return kSyntaxTimeTicks; }
  SnmpSyntax* clone() const override;
};

// An unsigned 64-bit counter (SNMPv2c only; an SNMPv1 request refuses it).
class SNMP_CLIENT_API Counter64 : public SnmpSyntax {
 public:
  Counter64(uint64_t value = 0) : value_(value) {}

  uint64_t value() const { return value_; }
  operator uint64_t() const { return value_; }
  void set_value(uint64_t value) { value_ = value; }

  uint32_t get_syntax() const override { return kSyntaxCounter64; }
  const char* get_printable() const override;
  SnmpSyntax* clone() const override;
  bool assign(const SnmpSyntax& source) override;

 private:
  uint64_t value_;
  mutable char text_[24] = {};
};

}  // namespace snmp_client
