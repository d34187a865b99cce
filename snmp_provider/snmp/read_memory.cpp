// ReadMemory and ReadScope; see read_memory.h.
#include "snmp/read_memory.h"

#include <new>

#include "snmp_client/usm.h"

namespace orvalink {

namespace {

// Keeps what a thread's read learned about devices in a map keyed by the call's identity. The Note
// methods create a device's entry on demand, while the queries go through Find and add none. The
// ReadScope that finds this pointer null sets it and later clears it.
thread_local ReadMemory* tCurrent = nullptr;

}  // namespace

std::string ReadMemory::KeyOf(const SnmpCall& call) {
  std::string key = call.address != nullptr ? call.address : "";
  // The NUL separators keep address "a" with community "bc" apart from "ab" with "c".
  key += '\0';
  if (call.community != nullptr) key += call.community;
  key += '\0';
  key += std::to_string(call.version);
  // An SNMPv3 user and context may see another view of the device.
  if (call.version == kSnmpVersion3 && call.security != nullptr) {
    key += '\0' + call.security->user + '\0' + call.security->context;
  }
  return key;
}

const ReadMemory::Device* ReadMemory::Find(const SnmpCall& call) const {
  auto it = devices_.find(KeyOf(call));
  return it != devices_.end() ? &it->second : nullptr;
}

bool ReadMemory::PastEnd(const SnmpCall& call, const snmp_client::Oid& oid) const {
  const Device* device = Find(call);
  // With the end noted at 1.3.6, both 1.3.6 and 1.3.7 count as past it, 1.3.5 does not.
  return device != nullptr && device->end && device->end->compare(oid) <= 0;
}

void ReadMemory::NoteEnd(const SnmpCall& call, const snmp_client::Oid& oid) {
  Device& device = devices_[KeyOf(call)];
  // Only a smaller OID replaces the end, so the lowest one noted holds.
  if (!device.end || oid.compare(*device.end) < 0) device.end = oid;
}

bool ReadMemory::Silent(const SnmpCall& call, bool next, const snmp_client::Oid& oid) const {
  const Device* device = Find(call);
  if (device == nullptr) return false;
  return (next ? device->silentNexts : device->silentGets).count(oid) != 0;
}

void ReadMemory::NoteSilent(const SnmpCall& call, bool next, const snmp_client::Oid& oid) {
  Device& device = devices_[KeyOf(call)];
  (next ? device.silentNexts : device.silentGets).insert(oid);
  device.wentSilent = true;
}

bool ReadMemory::WentSilent(const SnmpCall& call) const {
  const Device* device = Find(call);
  return device != nullptr && device->wentSilent;
}

void ReadMemory::NoteWentSilent(const SnmpCall& call) { devices_[KeyOf(call)].wentSilent = true; }

ReadScope::ReadScope() noexcept {
  if (tCurrent != nullptr) return;
  // If allocation fails, both pointers stay null and a scope nested inside tries again.
  owned_ = new (std::nothrow) ReadMemory;
  tCurrent = owned_;
}

ReadScope::~ReadScope() {
  if (owned_ == nullptr) return;
  tCurrent = nullptr;
  delete owned_;
}

ReadMemory* ReadScope::Current() noexcept { return tCurrent; }

}  // namespace orvalink
