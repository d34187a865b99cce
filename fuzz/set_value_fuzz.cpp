// libFuzzer target: the conversion of a set, from the VARIANT a host stored
// to the binding that goes on the wire (BindingFromRecord), for VARIANTs of
// any type and content and every syntax of the map files.
//
// Input: a byte choosing the syntax, two bytes of VARTYPE (little-endian),
// 22 bytes for the rest of the VARIANT (what follows vt: the reserved words
// and the value), then the text of a VT_BSTR. Whatever the bytes say, a
// VARIANT that holds a pointer (an interface, a reference, an array) keeps
// the garbage it was given: the conversion must refuse it without following
// it. Checked: VT_I4 goes out as the INTEGER it holds; what holds no number
// is refused; a text sent as an OCTET STRING reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "schema/element_definition.h"
#include "snmp/value_conversion.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/syntax.h"

namespace {

using namespace orvalink;

const int32_t kSyntaxes[] = {kMapSyntaxNone,        kMapSyntaxInteger,   kMapSyntaxBits,
                             kMapSyntaxOctetString, kMapSyntaxObjectId,  kMapSyntaxIpAddress,
                             kMapSyntaxCounter32,   kMapSyntaxGauge32,   kMapSyntaxTimeTicks,
                             kMapSyntaxOpaque,      kMapSyntaxCounter64, kMapSyntaxUnsigned32,
                             kMapSyntaxDateAndTime, kMapSyntaxOctets};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 1 + 2 + 22;
  if (size < kHead) return 0;
  const int32_t syntax = kSyntaxes[data[0] % (sizeof kSyntaxes / sizeof kSyntaxes[0])];
  const VARTYPE vt = static_cast<VARTYPE>(data[1] | (data[2] << 8));

  ValueRecord record;
  static_assert(sizeof(VARIANT) == 24);
  std::memcpy(reinterpret_cast<uint8_t*>(&record.value) + 2, data + 3, 22);
  V_VT(&record.value) = vt;
  if (vt == VT_BSTR) {
    // The text: UTF-16 code units from the bytes that follow.
    const size_t units = (size - kHead) / 2;
    V_BSTR(&record.value) = SysAllocStringLen(nullptr, static_cast<UINT>(units));
    if (V_BSTR(&record.value) != nullptr)
      std::memcpy(V_BSTR(&record.value), data + kHead, units * 2);
  }
  record.modified = 1;

  snmp_client::Vb vb{snmp_client::Oid("1.3.6.1.2.1.1.5.0")};
  const bool taken = BindingFromRecord(record, syntax, &vb);
  if (vt == VT_I4) {
    long sent = 0;
    if (!taken || vb.get_value(sent) != snmp_client::kSnmpSuccess || sent != V_I4(&record.value)) {
      __builtin_trap();
    }
  }
  if (taken && (vt == VT_EMPTY || vt == VT_NULL || (vt & (VT_BYREF | VT_ARRAY)) != 0 ||
                vt == VT_UNKNOWN || vt == VT_DISPATCH)) {
    __builtin_trap();  // nothing of a pointer or of nothing goes out
  }
  if (taken) {
    const uint32_t tag = vb.get_syntax();
    if (tag != snmp_client::kSyntaxInteger && tag != snmp_client::kSyntaxOctets &&
        tag != snmp_client::kSyntaxIpAddress) {
      __builtin_trap();
    }
    if (tag == snmp_client::kSyntaxOctets) {
      // Read back as a get would, and sent again: the same bytes, up to the
      // first zero byte, which ends a text.
      snmp_client::OctetStr sent;
      vb.get_value(sent);
      const size_t kept = strnlen(reinterpret_cast<const char*>(sent.data()), sent.len());
      ValueRecord back = RecordFromBinding(vb, kMapSyntaxOctetString);
      snmp_client::Vb again{snmp_client::Oid("1.3.6.1.2.1.1.5.0")};
      snmp_client::OctetStr resent;
      if (!BindingFromRecord(back, kMapSyntaxOctetString, &again) ||
          again.get_value(resent) != snmp_client::kSnmpSuccess || resent.len() != kept ||
          std::memcmp(resent.data(), sent.data(), kept) != 0) {
        __builtin_trap();
      }
    }
  }
  // The record frees only what this target allocated.
  if (vt != VT_BSTR) ValueRecord::MakeEmpty(&record.value);
  return 0;
}
