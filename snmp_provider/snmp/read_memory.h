// ReadMemory: what one whole read has learned about the devices it reads,
// so that its later requests do not ask again what the device already
// told: where the device's MIB ends, and which objects it never answers.
//
// A read is one GetValue from the host, with everything it passes on to the
// elements below: the elements open a ReadScope at each GetValue, the
// outermost one makes the memory and the ones inside share it; the SNMP
// operations on that thread consult ReadScope::Current(). Everything a read
// does runs on the host's thread, so the memory needs no lock; an operation
// outside any scope (a queued request on the worker) has no memory and asks
// everything.
//
// What is kept is per device: address, community and version of the call,
// and for SNMPv3 its user and context.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "snmp/snmp_call.h"
#include "snmp_client/oid.h"

namespace orvalink {

class ReadMemory {
 public:
  // True when the device's MIB is known to end before oid: a GetNext on it
  // would be answered noSuchName (SNMPv1) or endOfMibView (SNMPv2c).
  bool PastEnd(const SnmpCall& call, const snmp_client::Oid& oid) const;
  // Nothing follows oid on the device.
  void NoteEnd(const SnmpCall& call, const snmp_client::Oid& oid);

  // True when a request of this one binding went unanswered earlier in the
  // read: a Get of oid (next false) or a GetNext or GetBulk from it (next
  // true).
  bool Silent(const SnmpCall& call, bool next, const snmp_client::Oid& oid) const;
  void NoteSilent(const SnmpCall& call, bool next, const snmp_client::Oid& oid);

  // True once a request to the device went unanswered in the read.
  bool WentSilent(const SnmpCall& call) const;
  void NoteWentSilent(const SnmpCall& call);

 private:
  struct Device {
    std::optional<snmp_client::Oid> end;
    std::set<snmp_client::Oid> silentGets, silentNexts;
    bool wentSilent = false;
  };
  static std::string KeyOf(const SnmpCall& call);
  const Device* Find(const SnmpCall& call) const;

  std::map<std::string, Device> devices_;
};

// The memory of the read running on this thread, for as long as the
// outermost scope lives. Not copyable; scopes nest strictly.
class ReadScope {
 public:
  ReadScope() noexcept;
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

  // The memory of the read in progress on this thread, or null outside any
  // scope (or when it could not be allocated).
  static ReadMemory* Current() noexcept;

 private:
  ReadMemory* owned_ = nullptr;
};

}  // namespace orvalink
