// Response bindings to records and records to request bindings.
#include "snmp/value_conversion.h"

#include <cstring>
#include <string>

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

// True when a VARIANT's lVal holds no number: nothing (VT_EMPTY, VT_NULL,
// whose value bytes are whatever the host's memory held) or a pointer (an
// interface, a reference, an array). Writing it as an INTEGER would send
// memory contents or an address to the device.
bool HoldsNoNumber(VARTYPE vt) {
  if ((vt & (VT_BYREF | VT_ARRAY)) != 0) return true;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_DISPATCH:
    case VT_UNKNOWN:
    case VT_VARIANT:
    case VT_RECORD:
      return true;
    default:
      return false;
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
      // The text ends at the first zero byte.
      const char* bytes = reinterpret_cast<const char*>(octets.data());
      const void* zero = std::memchr(bytes, 0, octets.len());
      size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes)
                           : octets.len();
      V_VT(&record.value) = VT_BSTR;
      V_BSTR(&record.value) = NewBstrFromAnsi(bytes, length);
      break;
    }
    case snmp_client::kSyntaxOid:
    case snmp_client::kSyntaxIpAddress:
      SetText(&record, vb.get_printable_value());
      break;
    case snmp_client::kSyntaxCounter32:
      SetUnsigned<snmp_client::Counter32>(vb, &record);
      break;
    case snmp_client::kSyntaxGauge32:
      SetUnsigned<snmp_client::Gauge32>(vb, &record);
      break;
    case snmp_client::kSyntaxTimeTicks:
      SetUnsigned<snmp_client::TimeTicks>(vb, &record);
      break;
    default:
      break;  // VT_EMPTY keeps the record's place
  }
  return record;
}

bool BindingFromRecord(const ValueRecord& record, int32_t syntax, snmp_client::Vb* vb) {
  if (HoldsNoNumber(V_VT(&record.value))) return false;
  if (V_VT(&record.value) != VT_BSTR) {
    vb->set_value(snmp_client::SnmpInt32(V_I4(&record.value)));
    return true;
  }
  std::string text = ToAnsi(V_BSTR(&record.value)).value_or(std::string());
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
