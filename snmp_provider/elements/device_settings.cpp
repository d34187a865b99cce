// Device settings; see device_settings.h.
#include "elements/device_settings.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "elements/default_community.h"
#include "elements/element_object.h"
#include "elements/scalar_element.h"
#include "platform/codepage.h"
#include "platform/com_ptr.h"
#include "platform/no_throw_call.h"
#include "snmp/ansi_text.h"

namespace orvalink {

namespace {

using platform::ComPtr;

// Deeper than any element tree the map files can describe; a longer climb
// can only be a loop of parent fields.
constexpr int kMaxClimb = 4096;

// settingsParent's iterator, or empty when it is not a composite.
ComPtr<IDSE_EP_ITERATOR> SettingsIterator(IDSE_ELEMENT* settingsParent) noexcept {
  if (settingsParent == nullptr) return {};
  DSE_ELEMENT_TYPE type = DSE_SCALAR;
  if (FAILED(settingsParent->get_ElementType(&type)) || type != DSE_COMPOSITE) return {};
  IDSE_EP_ITERATOR* iterator = nullptr;
  HRESULT hr = E_NOINTERFACE;
  WithInterface<IDSE_COMPOSITE>(settingsParent, IID_IDSE_COMPOSITE, [&](IDSE_COMPOSITE* composite) {
    hr = composite->get_ElementIterator(&iterator);
  });
  if (FAILED(hr)) return {};  // whatever a failed call left there carries no reference
  return ComPtr<IDSE_EP_ITERATOR>::Adopt(iterator);
}

// The value of the scalar with the given id below iterator's element into
// *value (left VT_EMPTY when the element holds none or is no scalar). False
// when no element bears the id.
bool FindValue(IDSE_EP_ITERATOR* iterator, INT id, VARIANT* value) noexcept {
  IDSE_ELEMENT* found = nullptr;
  if (iterator->FindElement(id, &found) != S_OK || found == nullptr) return false;
  auto element = ComPtr<IDSE_ELEMENT>::Adopt(found);
  DSE_ELEMENT_TYPE type = DSE_COMPOSITE;
  if (SUCCEEDED(element->get_ElementType(&type)) && type == DSE_SCALAR) {
    WithInterface<IDSE_SCALAR>(element.get(), IID_IDSE_SCALAR,
                               [&](IDSE_SCALAR* scalar) { scalar->get_ElementValue(value); });
  }
  return true;
}

// Takes a VT_BSTR's text into field; any other value leaves it. False when
// a text could not be taken (too long for the field, out of memory).
bool TakeText(std::span<char> field, const VARIANT& value) noexcept {
  if (V_VT(&value) != VT_BSTR || V_BSTR(&value) == nullptr) return true;
  return NoThrowCall([&] {
    std::optional<std::string> text = ToAnsi(V_BSTR(&value));
    return text && CopyTextField(field, text->c_str());
  });
}

void TakeNumber(int32_t* field, const VARIANT& value) noexcept {
  if (V_VT(&value) == VT_I4) *field = V_I4(&value);
}

// A VT_BSTR's text in UTF-8 into *out; any other value leaves it empty.
// False when memory runs out.
bool TakeUtf8(std::string* out, const VARIANT& value) noexcept {
  out->clear();
  if (V_VT(&value) != VT_BSTR || V_BSTR(&value) == nullptr) return true;
  const OLECHAR* text = V_BSTR(&value);
  const int needed = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1) return true;
  return NoThrowCall([&] {
    out->resize(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out->data(), needed, nullptr, nullptr);
    out->resize(static_cast<size_t>(needed) - 1);
  });
}

// Overwrites text before it is emptied, through a volatile pointer so that
// the stores are not left out as dead.
void Wipe(std::string* text) noexcept {
  volatile char* bytes = text->data();
  for (size_t i = 0; i < text->size(); ++i) bytes[i] = 0;
  text->clear();
}

// The SNMPv3 security from 993 to 988 into *security, each setting absent
// or of another type as none.
void ReadSecurity(IDSE_EP_ITERATOR* iterator, snmp_client::UsmSecurity* security) noexcept {
  struct Text {
    INT id;
    std::string* field;
  };
  const Text texts[] = {{kSettingUserId, &security->user},
                        {kSettingAuthPassphraseId, &security->authPassphrase},
                        {kSettingPrivPassphraseId, &security->privPassphrase},
                        {kSettingContextId, &security->context}};
  for (const Text& text : texts) {
    VARIANT value;
    VariantInit(&value);
    if (FindValue(iterator, text.id, &value)) TakeUtf8(text.field, value);
    // The host's copy stays the host's; ours is cleared at once.
    if (V_VT(&value) == VT_BSTR && V_BSTR(&value) != nullptr) {
      volatile OLECHAR* chars = V_BSTR(&value);
      for (UINT i = 0; i < SysStringLen(V_BSTR(&value)); ++i) chars[i] = 0;
    }
    VariantClear(&value);
  }
  int32_t auth = 0;
  int32_t priv = 0;
  VARIANT value;
  VariantInit(&value);
  if (FindValue(iterator, kSettingAuthProtocolId, &value)) TakeNumber(&auth, value);
  VariantClear(&value);
  if (FindValue(iterator, kSettingPrivProtocolId, &value)) TakeNumber(&priv, value);
  VariantClear(&value);
  security->auth = static_cast<snmp_client::AuthProtocol>(auth);
  security->priv = static_cast<snmp_client::PrivProtocol>(priv);
}

// A scalar element without a definition holding one setting, built in
// context; empty when memory runs out.
ComPtr<IDSE_SCALAR> NewSetting(ElementContext& context, IDSE_ELEMENT* settingsParent, INT id,
                               VARIANT* value) noexcept {
  auto setting = ComPtr<IDSE_SCALAR>::Retain(
      new (std::nothrow) ScalarElement(context, nullptr, nullptr, settingsParent));
  if (!setting) return {};
  setting->put_ElementId(id);
  if (setting->put_ElementValue(value) != S_OK) return {};
  return setting;
}

bool TextVariant(const char* text, VARIANT* value) noexcept {
  VariantInit(value);
  BSTR bstr = NewBstrFromAnsi(text);
  if (bstr == nullptr) return false;
  V_VT(value) = VT_BSTR;
  V_BSTR(value) = bstr;
  return true;
}

void NumberVariant(int32_t number, VARIANT* value) noexcept {
  VariantInit(value);
  V_VT(value) = VT_I4;
  V_I4(value) = number;
}

}  // namespace

DeviceSettings::DeviceSettings() noexcept {
  CopyTextField(readCommunity, DefaultCommunity());
  CopyTextField(writeCommunity, DefaultCommunity());
}

DeviceSettings::~DeviceSettings() { ForgetSecrets(); }

const char* DeviceSettings::Problem() const noexcept {
  return version == kSnmpVersion3 ? security.problem() : nullptr;
}

void DeviceSettings::ForgetSecrets() noexcept {
  Wipe(&security.authPassphrase);
  Wipe(&security.privPassphrase);
}

bool DeviceSettings::SameReadAs(const DeviceSettings& other) const noexcept {
  const snmp_client::UsmSecurity& a = security;
  const snmp_client::UsmSecurity& b = other.security;
  return std::strcmp(address, other.address) == 0 &&
         std::strcmp(readCommunity, other.readCommunity) == 0 && timeout == other.timeout &&
         retries == other.retries && version == other.version && a.user == b.user &&
         a.auth == b.auth && a.authPassphrase == b.authPassphrase && a.priv == b.priv &&
         a.privPassphrase == b.privPassphrase && a.context == b.context;
}

bool CopyTextField(std::span<char> field, const char* text) noexcept {
  if (text == nullptr || field.empty()) return false;
  size_t length = std::strlen(text);
  if (length >= field.size()) return false;
  std::memcpy(field.data(), text, length + 1);
  return true;
}

bool ReadDeviceAddress(IDSE_ELEMENT* settingsParent, DeviceSettings* s) noexcept {
  ComPtr<IDSE_EP_ITERATOR> iterator = SettingsIterator(settingsParent);
  if (!iterator) return false;
  VARIANT value;
  VariantInit(&value);
  bool ok = FindValue(iterator.get(), kSettingDeviceAddressId, &value);
  if (ok) ok = TakeText(s->address, value);
  VariantClear(&value);
  return ok;
}

bool ReadSettings(IDSE_ELEMENT* settingsParent, DeviceSettings* s) noexcept {
  ComPtr<IDSE_EP_ITERATOR> iterator = SettingsIterator(settingsParent);
  if (!iterator) return false;
  bool all = true;
  const INT ids[] = {kSettingReadCommunityId, kSettingWriteCommunityId, kSettingTimeoutId,
                     kSettingRetriesId};
  for (INT id : ids) {
    VARIANT value;
    VariantInit(&value);
    if (!FindValue(iterator.get(), id, &value)) {
      all = false;
      continue;
    }
    switch (id) {
      case kSettingReadCommunityId: TakeText(s->readCommunity, value); break;
      case kSettingWriteCommunityId: TakeText(s->writeCommunity, value); break;
      case kSettingTimeoutId: TakeNumber(&s->timeout, value); break;
      case kSettingRetriesId: TakeNumber(&s->retries, value); break;
    }
    VariantClear(&value);
  }
  // The version is optional: its absence neither fails the read nor makes
  // the settings be created.
  VARIANT version;
  VariantInit(&version);
  s->version = kSnmpVersion1;
  if (FindValue(iterator.get(), kSettingVersionId, &version) && V_VT(&version) == VT_I4 &&
      (V_I4(&version) == kSnmpVersion2c || V_I4(&version) == kSnmpVersion3)) {
    s->version = V_I4(&version);
  }
  VariantClear(&version);
  s->ForgetSecrets();
  s->security = snmp_client::UsmSecurity();
  if (s->version == kSnmpVersion3) ReadSecurity(iterator.get(), &s->security);
  return all;
}

bool CreateSettings(ElementContext& context, IDSE_ELEMENT* settingsParent,
                    const DeviceSettings& s) noexcept {
  if (!SettingsIterator(settingsParent)) return false;

  VARIANT values[4];
  bool ok = TextVariant(s.readCommunity, &values[0]);
  ok = TextVariant(s.writeCommunity, &values[1]) && ok;
  NumberVariant(s.timeout, &values[2]);
  NumberVariant(s.retries, &values[3]);
  const INT ids[4] = {kSettingReadCommunityId, kSettingWriteCommunityId, kSettingTimeoutId,
                      kSettingRetriesId};
  ComPtr<IDSE_SCALAR> settings[4];
  for (int i = 0; i < 4 && ok; ++i) {
    settings[i] = NewSetting(context, settingsParent, ids[i], &values[i]);
    ok = static_cast<bool>(settings[i]);
  }
  for (VARIANT& value : values) VariantClear(&value);
  if (!ok) return false;

  // The settings parent takes references of its own; ours go with the array.
  for (const ComPtr<IDSE_SCALAR>& setting : settings) {
    WithInterface<IDSE_COMPOSITE>(
        settingsParent, IID_IDSE_COMPOSITE,
        [&](IDSE_COMPOSITE* composite) { composite->AddElement(setting.get()); });
  }
  return true;
}

HRESULT ConfigureFromParent(ElementContext& context, DeviceSettings* s,
                            IDSE_ELEMENT* settingsParent) noexcept {
  if (!ReadDeviceAddress(settingsParent, s)) return E_FAIL;
  if (ReadSettings(settingsParent, s)) return S_OK;
  return CreateSettings(context, settingsParent, *s) ? S_OK : E_FAIL;
}

HRESULT ConfigureSubtree(ElementObject& group, IDSE_ELEMENT* settingsParent) noexcept {
  HRESULT result = S_OK;
  // By index, reading the list anew each time: configuring may append to it.
  const size_t count = group.Owned().size();
  for (size_t i = 0; i < count; ++i) {
    if (ElementObject* own = FromInterface(group.Owned()[i]))
      result = own->Configure(settingsParent);
  }
  return result;
}

IDSE_ELEMENT* FindSettingsParent(ElementObject* element) noexcept {
  ElementObject* current = element;
  for (int step = 0; current != nullptr; ++step) {
    if (current->isTopLevel()) return current->parent();
    if (step == kMaxClimb) return nullptr;
    current = FromInterface(current->parent());
  }
  return nullptr;
}

}  // namespace orvalink
