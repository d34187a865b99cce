// ElementDescription and the IDSE_ELEMENT_INFO writers; see
// element_description.h.
#include "elements/element_description.h"

#include "platform/no_throw_call.h"
#include "schema/oid_array.h"
#include "snmp/ansi_text.h"

namespace orvalink {

// The syntax and access codes are copied outside the guarded call, so running out of memory can
// cost only the texts; the name is copied first and survives a failure on the OID.
ElementDescription ElementDescription::Of(const ElementDefinition* definition) noexcept {
  ElementDescription description;
  if (definition == nullptr) return description;
  description.syntax = definition->syntax;
  description.access = definition->access;
  // Out of memory leaves the texts as far as they were copied.
  NoThrowCall([&] {
    description.name = definition->name;
    OidArray oid = definition->oid;
    if (definition->HasInstanceZero()) {
      // The map file names the object; the schema added the instance.
      OidArray object;
      // Copies every arc but the last: 1.3.6.1.2.1.1.3.0 has nine, so i runs from 0 to 7 and
      // 1.3.6.1.2.1.1.3 remains. Writing the test as i + 1 < count() keeps an empty OID from
      // wrapping the unsigned count.
      for (uint32_t i = 0; i + 1 < oid.count(); ++i) object.Append(oid[i]);
      oid = object;
    }
    description.oidText = OidText(oid);
  });
  return description;
}

HRESULT ElementInfoImpl::get_ElementName(BSTR* pName) {
  return WriteAnsiText(pName, description_.name);
}

HRESULT ElementInfoImpl::get_ElementOid(BSTR* pOid) {
  return WriteAnsiText(pOid, description_.oidText);
}

HRESULT ElementInfoImpl::get_ElementSyntax(INT* pSyntax) {
  if (pSyntax == nullptr) return E_POINTER;
  *pSyntax = description_.syntax;
  return S_OK;
}

HRESULT ElementInfoImpl::get_ElementAccess(INT* pAccess) {
  if (pAccess == nullptr) return E_POINTER;
  *pAccess = description_.access;
  return S_OK;
}

HRESULT ElementInfoImpl::get_ElementInstance(BSTR* pInstance) {
  return WriteInstanceText(pInstance, RowInstance());
}

HRESULT ElementInfoImpl::get_ElementExchange(DSE_ELEMENT_EXCHANGE* pExchange) {
  if (pExchange == nullptr) return E_POINTER;
  *pExchange = DSE_ELEMENT_EXCHANGE{};
  const std::optional<ExchangeTally> tally = LastExchanges();
  // The struct was zeroed beforehand, so a host that ignores E_NOTIMPL still reads zero counts.
  if (!tally) return E_NOTIMPL;
  pExchange->requests = tally->requests;
  pExchange->repliesUsed = tally->repliesUsed;
  pExchange->repliesMalformed = tally->repliesMalformed;
  pExchange->repliesWrongId = tally->repliesWrongId;
  pExchange->repliesWrongObjects = tally->repliesWrongObjects;
  pExchange->errorStatus = tally->errorStatus;
  pExchange->errorIndex = tally->errorIndex;
  return S_OK;
}

HRESULT ElementInfoImpl::get_ElementOutcome(DSE_ELEMENT_OUTCOME* pOutcome, INT* pErrorStatus) {
  // pErrorStatus is optional, and is cleared before pOutcome is checked so that it holds 0 even
  // when the answer is E_POINTER.
  if (pErrorStatus != nullptr) *pErrorStatus = 0;
  if (pOutcome == nullptr) return E_POINTER;
  const ElementOutcome outcome = LastOutcome();
  *pOutcome = outcome.code;
  if (pErrorStatus != nullptr) *pErrorStatus = outcome.errorStatus;
  return S_OK;
}

HRESULT WriteAnsiText(BSTR* out, const std::string& ansi) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (ansi.empty()) return S_OK;
  *out = NewBstrFromAnsi(ansi.data(), ansi.size());
  // The empty text has already returned, so null here can only mean that the allocation failed.
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT WriteInstanceText(BSTR* out, const OidArray* instance) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK, or look for the null text, to
  // notice that there is no row.
  if (instance == nullptr || instance->empty()) return S_FALSE;
  std::string text;
  // Building the string can throw, and an exception leaving this noexcept function would end the
  // process; *out is already null at this point.
  if (!NoThrowCall([&] { text = OidText(*instance); })) return E_OUTOFMEMORY;
  return WriteAnsiText(out, text);
}

}  // namespace orvalink
