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
// byte (the whole value, whatever its length), for an element of syntax
// DateAndTime the library's printable form (upper-case hex numbers separated
// by blanks), and for an element of syntax bits the hex text of every byte
// ("A0", "00 04"), never characters. Counter64, which only SNMPv2c carries,
// gives VT_UI8. Any other tag gives VT_EMPTY, so positions stay in step with
// the agent's answers. A string that cannot be allocated gives a VT_BSTR
// holding null (the empty string).
ValueRecord RecordFromBinding(const snmp_client::Vb& vb, int32_t syntax);

// Puts record.value into *vb as the value of a SetRequest. A VT_BSTR becomes
// an IpAddress for an element of syntax IpAddress, else an OCTET STRING of
// its text in the ANSI code page (the whole text up to its first zero; a null
// string is the empty text). A VARIANT of an integer or floating type
// (VT_I1 to VT_I8, VT_UI1 to VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY,
// VT_DECIMAL) becomes the INTEGER it holds by value. False, *vb's value
// untouched, so that nothing is sent: text that is no dotted IPv4 address
// for an IpAddress element (never sent as 0.0.0.0), a number with a
// fraction or outside the signed 32-bit range (INTEGER is the wire type of
// every syntax), and every other type (VT_BOOL, VT_DATE, VT_ERROR, VT_EMPTY,
// a reference, an array, an interface), whose value is no number to send.
bool BindingFromRecord(const ValueRecord& record, int32_t syntax, snmp_client::Vb* vb);

}  // namespace orvalink
