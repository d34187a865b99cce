// ElementDescription: what an element object keeps of the definition it was
// built on for a host that asks through IDSE_ELEMENT_INFO(2): the name, the OID
// as the map file writes it, and the syntax and access codes. The element
// objects read their definitions while they are built only, so each keeps
// this copy of its own. ElementInfoImpl answers IDSE_ELEMENT_INFO2 (and so
// IDSE_ELEMENT_INFO) from it and from the element's last outcome for every
// element object of the module (the standalone element included).
//
// A plain value owned by its element; the slots give the host new BSTRs that
// it owns. Used on the element's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/dse_interfaces.h"
#include "platform/oleauto.h"
#include "schema/element_definition.h"
#include "snmp/exchange_tally.h"

namespace orvalink {

class OidArray;

struct ElementDescription {
  std::string name;     // column 1, in the ANSI code page
  std::string oidText;  // dotted decimal, without the instance .0 of a scalar
  int32_t syntax = kMapSyntaxNone;
  int32_t access = kAccessNotAccessible;

  // The description of definition (one the schema table holds), or that of
  // an element without a definition (null): empty texts, no syntax,
  // not-accessible. A text that cannot be copied for want of memory is left
  // empty.
  static ElementDescription Of(const ElementDefinition* definition) noexcept;
};

// How an element's last operation ended, as IDSE_ELEMENT_INFO2 gives it.
struct ElementOutcome {
  DSE_ELEMENT_OUTCOME code = DSE_OUTCOME_OK;
  int32_t errorStatus = 0;  // behind DSE_OUTCOME_DEVICE_ERROR, else 0
};

// The IDSE_ELEMENT_INFO2 slots after IUnknown's, which the object deriving
// from this class supplies. get_ElementExchange answers E_NOTIMPL, all
// counts 0, for an object that keeps none (LastExchanges).
class ElementInfoImpl : public IDSE_ELEMENT_INFO2 {
 public:
  HRESULT STDMETHODCALLTYPE get_ElementName(BSTR* pName) override;
  HRESULT STDMETHODCALLTYPE get_ElementOid(BSTR* pOid) override;
  HRESULT STDMETHODCALLTYPE get_ElementSyntax(INT* pSyntax) override;
  HRESULT STDMETHODCALLTYPE get_ElementAccess(INT* pAccess) override;
  HRESULT STDMETHODCALLTYPE get_ElementInstance(BSTR* pInstance) override;
  HRESULT STDMETHODCALLTYPE get_ElementExchange(DSE_ELEMENT_EXCHANGE* pExchange) override;
  HRESULT STDMETHODCALLTYPE get_ElementOutcome(DSE_ELEMENT_OUTCOME* pOutcome,
                                               INT* pErrorStatus) override;

 protected:
  ElementInfoImpl() = default;
  ~ElementInfoImpl() = default;

  // The instance of the row the element stands on (table elements), or
  // null when it stands on none. Valid until the element's next operation
  // or cursor move.
  virtual const OidArray* RowInstance() noexcept { return nullptr; }
  // The exchanges of the element's latest operation, or nothing for an
  // object that keeps none.
  virtual std::optional<ExchangeTally> LastExchanges() noexcept { return std::nullopt; }
  // How the element's latest operation ended; ok for an object that makes
  // no exchanges.
  virtual ElementOutcome LastOutcome() noexcept { return {}; }

  // Set by the element's constructor (or binding) from its definition.
  ElementDescription description_;
};

// *out = a new BSTR of ansi converted from the ANSI code page (null for the
// empty text) and S_OK; E_POINTER for a null out, E_OUTOFMEMORY (*out null)
// when the string cannot be allocated.
HRESULT WriteAnsiText(BSTR* out, const std::string& ansi) noexcept;

// *out = instance in dotted decimal and S_OK; for a null or empty instance
// (the element stands on no row) *out null and S_FALSE. E_POINTER and
// E_OUTOFMEMORY as above.
HRESULT WriteInstanceText(BSTR* out, const OidArray* instance) noexcept;

}  // namespace orvalink
