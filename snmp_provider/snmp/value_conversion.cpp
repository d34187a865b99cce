// Response bindings to records and records to request bindings.
#include "snmp/value_conversion.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "schema/element_definition.h"
#include "snmp/ansi_text.h"
#include "snmp_client/address.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/syntax.h"

namespace orvalink {

namespace {

void SetText(ValueRecord* record, const char* text) {
  V_VT(&record->value) = VT_BSTR;
  V_BSTR(&record->value) = NewBstrFromAnsi(text);
}

// Counter32, Gauge32 and TimeTicks: the unsigned value's bit pattern.
template <typename Unsigned>
void SetUnsigned(const snmp_client::Vb& vb, ValueRecord* record) {
  Unsigned value;
  if (vb.get_value(value) != snmp_client::kSnmpSuccess) return;
  V_VT(&record->value) = VT_I4;
  V_I4(&record->value) = static_cast<LONG>(value.value());
}

// The hex text of all of an octet string's bytes, two upper-case digits
// each, separated by single blanks ("00 04"); the empty text for none.
std::string HexText(const snmp_client::OctetStr& octets) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(octets.len() * 3);
  for (size_t i = 0; i < octets.len(); ++i) {
    if (i > 0) text += ' ';
    text += kDigits[octets.data()[i] >> 4];
    text += kDigits[octets.data()[i] & 0x0F];
  }
  return text;
}

// The bytes of hex text, two digits each, blanks or colons between bytes
// allowed; nullopt for other text.
std::optional<std::string> BytesOfHex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == ':') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size() || digit(text[i]) < 0 || digit(text[i + 1]) < 0) return std::nullopt;
    bytes += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    i += 2;
  }
  return bytes;
}

// A number that fits INTEGER: the signed 32-bit range.
template <class Integer>
std::optional<int32_t> Fitting(Integer value) {
  if (!std::in_range<int32_t>(value)) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<int32_t> WholeFitting(double value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  if (value < -2147483648.0 || value > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A VT_DECIMAL: 96-bit magnitude, power-of-ten scale and sign, laid over the
// whole VARIANT as on Windows (the type word is its reserved field), read
// by offset so that the stand-in needs no DECIMAL type.
std::optional<int32_t> DecimalFitting(const VARIANT& v) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&v);
  const uint8_t scale = bytes[2];
  const uint8_t sign = bytes[3];
  uint32_t high = 0;
  uint64_t low = 0;
  std::memcpy(&high, bytes + 4, sizeof high);
  std::memcpy(&low, bytes + 8, sizeof low);
  if (scale > 28) return std::nullopt;  // no DECIMAL
  using Wide = unsigned __int128;       // GCC and Clang, mingw-w64 included
  Wide magnitude = (static_cast<Wide>(high) << 64) | low;
  Wide power = 1;
  for (uint8_t i = 0; i < scale; ++i) power *= 10;
  if (magnitude % power != 0) return std::nullopt;  // a fraction
  magnitude /= power;
  if (magnitude > (Wide{1} << 31)) return std::nullopt;
  const auto whole = static_cast<int64_t>(magnitude);
  return Fitting((sign & 0x80) != 0 ? -whole : whole);
}

// The INTEGER a VARIANT of an integer or floating type holds, by value;
// nothing for a value with a fraction or outside the signed 32-bit range,
// and for every other type: VT_BOOL (neither COM's -1 nor SNMP's TruthValue
// 1 is safe to guess), VT_DATE, VT_ERROR, no value at all, a reference, an
// array, an interface.
std::optional<int32_t> IntegerOf(const VARIANT& v) {
  switch (V_VT(&v)) {
    case VT_I1: return static_cast<signed char>(V_I1(&v));
    case VT_UI1: return V_UI1(&v);
    case VT_I2: return V_I2(&v);
    case VT_UI2: return V_UI2(&v);
    case VT_I4: return V_I4(&v);
    case VT_UI4: return Fitting(V_UI4(&v));
    case VT_INT: return V_INT(&v);
    case VT_UINT: return Fitting(V_UINT(&v));
    case VT_I8: return Fitting(V_I8(&v));
    case VT_UI8: return Fitting(V_UI8(&v));
    case VT_R4: return WholeFitting(V_R4(&v));
    case VT_R8: return WholeFitting(V_R8(&v));
    case VT_CY: {
      // A fixed point number of ten-thousandths.
      const int64_t units = V_CY(&v).int64;
      if (units % 10000 != 0) return std::nullopt;
      return Fitting(units / 10000);
    }
    case VT_DECIMAL: return DecimalFitting(v);
    default: return std::nullopt;
  }
}

}  // namespace

ValueRecord RecordFromBinding(const snmp_client::Vb& vb, int32_t syntax) {
  ValueRecord record;
  switch (vb.get_syntax()) {
    case snmp_client::kSyntaxInteger: {
      long value = 0;
      if (vb.get_value(value) == snmp_client::kSnmpSuccess) {
        V_VT(&record.value) = VT_I4;
        V_I4(&record.value) = static_cast<LONG>(value);
      }
      break;
    }
    case snmp_client::kSyntaxOctets: {
      if (syntax == kMapSyntaxDateAndTime) {
        SetText(&record, vb.get_printable_value());
        break;
      }
      snmp_client::OctetStr octets;
      if (vb.get_value(octets) != snmp_client::kSnmpSuccess) break;
      if (syntax == kMapSyntaxBits || syntax == kMapSyntaxOctets) {
        // Every byte counts, zeros included; none is a character.
        SetText(&record, HexText(octets).c_str());
        break;
      }
      // The text ends at the first zero byte.
      const char* bytes = reinterpret_cast<const char*>(octets.data());
      const void* zero = std::memchr(bytes, 0, octets.len());
      size_t length =
          zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : octets.len();
      V_VT(&record.value) = VT_BSTR;
      V_BSTR(&record.value) = NewBstrFromAnsi(bytes, length);
      break;
    }
    case snmp_client::kSyntaxOid:
    case snmp_client::kSyntaxIpAddress: SetText(&record, vb.get_printable_value()); break;
    case snmp_client::kSyntaxCounter32: SetUnsigned<snmp_client::Counter32>(vb, &record); break;
    case snmp_client::kSyntaxGauge32: SetUnsigned<snmp_client::Gauge32>(vb, &record); break;
    case snmp_client::kSyntaxTimeTicks: SetUnsigned<snmp_client::TimeTicks>(vb, &record); break;
    case snmp_client::kSyntaxCounter64: {
      snmp_client::Counter64 value;
      if (vb.get_value(value) != snmp_client::kSnmpSuccess) break;
      V_VT(&record.value) = VT_UI8;
      V_UI8(&record.value) = value.value();
      break;
    }
    default: break;  // VT_EMPTY keeps the record's place
  }
  return record;
}

bool BindingFromRecord(const ValueRecord& record, int32_t syntax, snmp_client::Vb* vb) {
  if (V_VT(&record.value) != VT_BSTR) {
    std::optional<int32_t> number = IntegerOf(record.value);
    if (!number) return false;
    vb->set_value(snmp_client::SnmpInt32(*number));
    return true;
  }
  std::string text = ToAnsi(V_BSTR(&record.value)).value_or(std::string());
  if (syntax == kMapSyntaxOctets) {
    // The hex text a read gives ("00 07 4D 6B C2 A8"), back to its bytes.
    std::optional<std::string> bytes = BytesOfHex(text);
    if (!bytes) return false;
    vb->set_value(snmp_client::OctetStr(std::move(*bytes)));
    return true;
  }
  if (syntax == kMapSyntaxIpAddress) {
    snmp_client::IpAddress address(text.c_str());
    if (!address.valid()) return false;
    vb->set_value(address);
    return true;
  }
  vb->set_value(snmp_client::OctetStr(std::move(text)));
  return true;
}

}  // namespace orvalink
