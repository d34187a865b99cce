// Device settings: where a scalar element's SNMP exchanges go (the device
// address) and how (the communities, the timeout, the retry count).
//
// The host supplies them as five settings elements (ids 999, 996, 995, 997,
// 998) anywhere below a settings parent, a composite element it gives to
// SetParent, and may add a sixth, 994, the SNMP version. A scalar takes the
// address at SetParent only and the others again before every GetValue and
// SetValue; the first scalar configured from a settings parent that lacks
// some of 996, 995, 997 and 998 adds them, filled with its own settings. The
// version is never added: without it a scalar talks SNMPv1. The settings
// parent is reached only through its interfaces (IDSE_ELEMENT,
// IDSE_COMPOSITE, IDSE_EP_ITERATOR and the IDSE_SCALAR of the elements
// found), so it may be the host's own object. Every reference these
// operations obtain is released before they return. Host's apartment thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "contract/dse_interfaces.h"
#include "snmp/snmp_call.h"

namespace orvalink {

class ElementObject;
struct ElementContext;

// The settings one scalar element holds. A text that does not fit its field
// is never cut: it is not taken, and the field keeps what it held.
struct DeviceSettings {
  // The communities start as DefaultCommunity(), the address empty, the
  // timeout and retries as kDefaultTimeout and kDefaultRetries.
  DeviceSettings() noexcept;

  char address[kTextFieldSize] = {};
  char readCommunity[kTextFieldSize] = {};
  char writeCommunity[kTextFieldSize] = {};
  int32_t timeout = kDefaultTimeout;
  int32_t retries = kDefaultRetries;
  // kSnmpVersion2c, or kSnmpVersion1 for every other value 994 holds.
  int32_t version = kSnmpVersion1;

  // True when two elements with these settings talk to the same device in
  // the same way (address, read community, timeout, retries, version), so
  // that one request may carry bindings of both.
  bool SameReadAs(const DeviceSettings& other) const noexcept;
};

// Copies text into field when it fits with its terminator; false, leaving
// field as it was, when it does not or text is null.
bool CopyTextField(std::span<char> field, const char* text) noexcept;

// Takes the device address from element 999 below settingsParent into
// s->address. False when settingsParent is null or not a composite, when it
// holds no element 999, or when 999 holds a text too long for the field;
// true otherwise, also when 999 holds no text and the address stays.
bool ReadDeviceAddress(IDSE_ELEMENT* settingsParent, DeviceSettings* s) noexcept;

// Takes the values of 996, 995, 997 and 998 below settingsParent into s,
// each one that exists and holds a value of its type, and the version from
// 994: kSnmpVersion2c when it holds VT_I4 2, else kSnmpVersion1. True
// exactly when all four of 996 to 998 exist, whether or not 994 does.
bool ReadSettings(IDSE_ELEMENT* settingsParent, DeviceSettings* s) noexcept;

// Appends four new settings elements 996, 995, 997, 998, holding s's
// settings, to settingsParent with AddElement; they are built in context.
// False, adding none, when settingsParent is null or not a composite or
// memory runs out.
bool CreateSettings(ElementContext& context, IDSE_ELEMENT* settingsParent,
                    const DeviceSettings& s) noexcept;

// The whole configuration of one scalar from a settings parent: the
// address, then the settings, created in context where some are missing.
// S_OK, or E_FAIL when no address could be taken (then nothing else is read
// or created) or the settings could not be created.
HRESULT ConfigureFromParent(ElementContext& context, DeviceSettings* s,
                            IDSE_ELEMENT* settingsParent) noexcept;

// Configures every scalar below group (a composite's children, a
// collection's row) from settingsParent, each owned element through its
// Configure; elements of other origin are left alone. The elements the
// configuration itself appends (settings elements, when group is its own
// settings parent) are not visited. Returns the result of the last element
// configured, S_OK when there is none.
HRESULT ConfigureSubtree(ElementObject& group, IDSE_ELEMENT* settingsParent) noexcept;

// The settings parent that governs element: the parent of the first
// top-level element met climbing parent fields from element (element itself
// when it is top-level). Null when the climb meets an element without a
// parent, one of other origin, or a loop of parents. No reference is added.
IDSE_ELEMENT* FindSettingsParent(ElementObject* element) noexcept;

}  // namespace orvalink
