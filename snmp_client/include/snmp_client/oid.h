// Oid, an OBJECT IDENTIFIER: a sequence of unsigned 32-bit sub-identifiers
// (RFC 2578 3.5: at most 128 of them). Built from dotted decimal text, with
// or without a leading dot; its text is dotted decimal without a leading dot.
// An Oid built from text that does not parse is invalid (valid() false) and
// empty; a request carrying one fails with kSnmpBadRequest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "snmp_client/syntax.h"

namespace snmp_client {

class SNMP_CLIENT_API Oid : public SnmpSyntax {
 public:
  static constexpr size_t kMaxLength = 128;

  // The empty OID: valid() is false.
  Oid() = default;
  // Parses "1.3.6.1.2.1.1.1.0" or ".1.3.6.1..."; null, empty text, an empty
  // component, a non-digit, a value above 4294967295 or more than 128
  // components give an invalid Oid.
  Oid(const char* dotted);
  Oid(const std::string& dotted) : Oid(dotted.c_str()) {}
  // From |count| sub-identifiers; more than 128 give an invalid Oid.
  Oid(const uint32_t* ids, size_t count);

  Oid(const Oid&) = default;
  Oid(Oid&&) noexcept = default;
  Oid& operator=(const Oid&) = default;
  Oid& operator=(Oid&&) noexcept = default;

  // Number of sub-identifiers.
  size_t len() const { return ids_.size(); }
  // REQUIRES: index < len().
  uint32_t operator[](size_t index) const { return ids_[index]; }
  const uint32_t* data() const { return ids_.data(); }
  const std::vector<uint32_t>& ids() const { return ids_; }

  // Appends one sub-identifier; an Oid of 128 stays as it is and turns invalid.
  Oid& operator+=(uint32_t id);

  // Lexicographic order of the sub-identifiers (a prefix sorts first):
  // negative, 0 or positive.
  int compare(const Oid& other) const;
  // True when this Oid is |prefix| or lies below it, sub-identifier by
  // sub-identifier (1.3.6.1.25 does not start with 1.3.6.1.2).
  bool starts_with(const Oid& prefix) const;

  friend bool operator==(const Oid& a, const Oid& b) { return a.ids_ == b.ids_; }
  friend bool operator!=(const Oid& a, const Oid& b) { return a.ids_ != b.ids_; }
  friend bool operator<(const Oid& a, const Oid& b) { return a.compare(b) < 0; }

  // Dotted decimal without a leading dot; "" for the empty Oid.
  std::string to_string() const;

  uint32_t get_syntax() const override { return kSyntaxOid; }
  bool valid() const override { return !ids_.empty(); }
  // Same text as to_string(); valid until the Oid changes or dies.
  const char* get_printable() const override;
  SnmpSyntax* clone() const override;
  bool assign(const SnmpSyntax& source) override;

 private:
  std::vector<uint32_t> ids_;
  mutable std::string text_;
};

}  // namespace snmp_client
