// Device settings: where a scalar element's SNMP exchanges go (the device
// address) and how (the communities, the timeout, the retry count).
//
// The host supplies them as five settings elements (ids 999, 996, 995, 997,
// 998) anywhere below a settings parent, a composite element it gives to
// SetParent, and may add a sixth, 994, the SNMP version, and for SNMPv3
// (994 = 3) the user's security: 993 user name, 992 authentication
// protocol, 991 its passphrase, 990 privacy protocol, 989 its passphrase,
// 988 context name. The passphrases are held only from the start of an
// operation to its end (ForgetSecrets), and wiped. A scalar takes the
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
#include "snmp_client/usm.h"

namespace orvalink {

class ElementObject;
struct ElementContext;

// The settings one scalar element holds. A text that does not fit its field
// is never cut: it is not taken, and the field keeps what it held.
struct DeviceSettings {
  // The communities start as DefaultCommunity(), the address empty, the
  // timeout and retries as kDefaultTimeout and kDefaultRetries.
  DeviceSettings() noexcept;
  // Wipes the passphrases.
  ~DeviceSettings();
  DeviceSettings(const DeviceSettings&) = default;
  DeviceSettings& operator=(const DeviceSettings&) = default;

  char address[kTextFieldSize] = {};
  char readCommunity[kTextFieldSize] = {};
  char writeCommunity[kTextFieldSize] = {};
  int32_t timeout = kDefaultTimeout;
  int32_t retries = kDefaultRetries;
  // kSnmpVersion2c, kSnmpVersion3, or kSnmpVersion1 for every other value
  // 994 holds.
  int32_t version = kSnmpVersion1;
  // SNMPv3 only (else empty): texts in UTF-8, as SnmpAdminString is (RFC
  // 3411); a protocol number out of range stays as given and is refused.
  snmp_client::UsmSecurity security;

  // Null when an operation may go out with these settings, else why not
  // (SNMPv3 security that cannot be used: privacy without authentication,
  // a passphrase without its protocol, ...), with no secret in it.
  const char* Problem() const noexcept;
  // Overwrites and empties the passphrases.
  void ForgetSecrets() noexcept;

  // True when two elements with these settings talk to the same device in
  // the same way (address, read community, timeout, retries, version and
  // SNMPv3 security), so that one request may carry bindings of both.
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
// 994: kSnmpVersion2c or kSnmpVersion3 when it holds VT_I4 2 or 3, else
// kSnmpVersion1; with 3, the security from 993 to 988 (each absent one, or
// one of another type, empty or none). True exactly when all four of 996 to
// 998 exist, whether or not 994 and 993 to 988 do.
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
