// Helpers for the tests of value records: a record built from the value a
// case cares about.
#pragma once

#include "platform/oleauto.h"
#include "snmp/value_list.h"

namespace orvalink {

// A record holding a copy of text as its VT_BSTR, unmarked.
inline ValueRecord TextRecord(const OLECHAR* text) {
  ValueRecord record;
  V_VT(&record.value) = VT_BSTR;
  V_BSTR(&record.value) = SysAllocString(text);
  return record;
}

}  // namespace orvalink
