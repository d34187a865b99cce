// IDSE_ELEMENT_INFO read into values; see host/element_info.h.
#include "host/element_info.h"

#include "host/variant.h"
#include "platform/com_ptr.h"

namespace host {
namespace {

using platform::ComPtr;

// A null element and a refused QueryInterface both come back as an empty pointer, so the three
// readers below need only one test for either case.
ComPtr<IDSE_ELEMENT_INFO> InfoInterface(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO> info;
  if (element != nullptr) element->QueryInterface(IID_IDSE_ELEMENT_INFO, info.put_void());
  return info;
}

// A BSTR out parameter read into UTF-8 and freed; nothing when the call
// did not give S_OK.
template <class Getter>
std::optional<std::string> TextOf(Getter getter) {
  BSTR text = nullptr;
  HRESULT hr = getter(&text);
  std::optional<std::string> result;
  // Only S_OK counts: S_FALSE also gives nothing. S_OK with a null BSTR is a present but empty
  // text, so callers can tell "empty" from "not given".
  if (hr == S_OK) result = text != nullptr ? BstrToUtf8(text, SysStringLen(text)) : std::string();
  // Runs on the failure path too; SysFreeString accepts null.
  SysFreeString(text);
  return result;
}

}  // namespace

std::optional<ElementInfo> InfoOf(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO> info = InfoInterface(element);
  if (!info) return std::nullopt;
  std::optional<std::string> name = TextOf([&](BSTR* out) { return info->get_ElementName(out); });
  std::optional<std::string> oid = TextOf([&](BSTR* out) { return info->get_ElementOid(out); });
  INT syntax = -1;
  INT access = 3;
  // Name and OID need exactly S_OK, while syntax and access accept other success codes. A getter
  // that answers S_FALSE without writing therefore leaves -1 or 3, the defaults of ElementInfo.
  if (!name || !oid || FAILED(info->get_ElementSyntax(&syntax)) ||
      FAILED(info->get_ElementAccess(&access))) {
    return std::nullopt;
  }
  return ElementInfo{*name, *oid, syntax, access};
}

std::optional<std::string> InstanceOf(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO> info = InfoInterface(element);
  if (!info) return std::nullopt;
  return TextOf([&](BSTR* out) { return info->get_ElementInstance(out); });
}

std::optional<DSE_ELEMENT_EXCHANGE> ExchangeOf(IUnknown* element) {
  ComPtr<IDSE_ELEMENT_INFO> info = InfoInterface(element);
  if (!info) return std::nullopt;
  DSE_ELEMENT_EXCHANGE exchange{};
  if (info->get_ElementExchange(&exchange) != S_OK) return std::nullopt;
  return exchange;
}

}  // namespace host
