// The two conversions between SNMP variable bindings and the VARIANTs of the
// value lists: a response binding becomes a ValueRecord (get and walk), a
// record becomes a request binding (set). Text crosses in the ANSI code page.
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>

#include "snmp/value_list.h"
#include "snmp_client/vb.h"

namespace orvalink {

// The record for a response binding, with modified 0 and no instance. The
// binding's tag decides: INTEGER gives VT_I4; Counter32, Gauge32 and
// TimeTicks give VT_I4 with the unsigned value's bit pattern (4294967295
// reads as -1); OBJECT IDENTIFIER and IpAddress give their dotted text as
// VT_BSTR; an OCTET STRING gives VT_BSTR of its bytes up to the first zero
// byte (the whole value, whatever its length), or for an element of syntax
// DateAndTime the library's printable form (upper-case hex numbers separated
// by blanks). Any other tag gives VT_EMPTY, so positions stay in step with
// the agent's answers. A string that cannot be allocated gives a VT_BSTR
// holding null (the empty string).
ValueRecord RecordFromBinding(const snmp_client::Vb& vb, int32_t syntax);

// Puts record.value into *vb as the value of a SetRequest. A VT_BSTR becomes
// an IpAddress for an element of syntax IpAddress, else an OCTET STRING of
// its text in the ANSI code page (the whole text up to its first zero; a null
// string is the empty text). Any other type goes out as INTEGER of its lVal
// member. False, *vb's value untouched, when the text is no dotted IPv4
// address for an IpAddress element (the value is refused, never sent as
// 0.0.0.0), and for a VARIANT that holds no number (VT_EMPTY, VT_NULL, an
// interface, a reference or an array), whose lVal is stale memory or part
// of an address.
bool BindingFromRecord(const ValueRecord& record, int32_t syntax, snmp_client::Vb* vb);

}  // namespace orvalink
