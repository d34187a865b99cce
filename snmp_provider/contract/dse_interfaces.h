// The contract between a host application and the provider: the element
// interfaces, the two enumerations, every identifier, the ProgIDs and the
// class descriptions.
//
// Each interface is a struct of pure virtual methods in COM slot order with
// no virtual destructor, so its vtable is exactly what a COM client expects;
// slots 0 to 2 are IUnknown's. The same declarations serve the module, which
// implements the element interfaces, and hosts, which implement IDSECallback.
// orvalink.idl describes the part of this contract that the type library
// publishes (everything except IDSE_SCALAR, IDSE_COMPOSITE, IDSE_COLLECTION,
// IDSE_ELEMENT_INFO, IDSE_ELEMENT_INFO2 and DSE_ELEMENT_OUTCOME); the two must
// be changed together.
//
// The identifiers are defined once, in guids.cpp (target provider_contract).
// Both files are the host writers' kit of the Windows install (include\,
// with guids.cpp as dse_guids.cpp): on Windows this header needs only the
// SDK's COM and OLE Automation headers, elsewhere the platform's stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <objbase.h>
#include <oleauto.h>
#else
#include "platform/com.h"
#include "platform/oleauto.h"
#endif

// ---- Enumerations (32-bit signed, as in the type library) ------------------

enum DSE_ELEMENT_TYPE : int32_t {
  DSE_SCALAR = 0,
  DSE_COMPOSITE = 1,
  DSE_COLLECTION = 2,
};

enum DSE_ELEMENT_STATE : int32_t {
  DSE_ELEMENT_NO_ERROR = 0,
  DSE_ELEMENT_OP_IN_PROGRESS = 1,
  DSE_ELEMENT_OPTIMEOUT = 2,  // no underscore between OP and TIMEOUT
  DSE_ELEMENT_OP_GEN_ERROR = 3,
  DSE_ELEMENT_OP_TRANSPORT_ERROR = 4,
};

// How an element's last GetValue or SetValue ended, finer than its
// DSE_ELEMENT_STATE (IDSE_ELEMENT_INFO2's get_ElementOutcome). Each code
// comes with the state it names in the comment; a group's is that of the
// first element below it whose state is not DSE_ELEMENT_NO_ERROR.
enum DSE_ELEMENT_OUTCOME : int32_t {
  DSE_OUTCOME_OK = 0,  // NO_ERROR; also before any operation
  // GEN_ERROR: the device has no such object: noSuchName (SNMPv1),
  // noSuchObject or noSuchInstance (SNMPv2c, SNMPv3).
  DSE_OUTCOME_ABSENT = 1,
  DSE_OUTCOME_NO_ANSWER = 2,  // OPTIMEOUT: nothing came within the timeout and retries
  // OPTIMEOUT when replies came and each was dropped (another request id,
  // other objects), TRANSPORT_ERROR when the replies could not be decoded
  // or a walk's replies do not increase.
  DSE_OUTCOME_UNUSABLE_REPLIES = 3,
  DSE_OUTCOME_DEVICE_ERROR = 4,  // GEN_ERROR: an error status other than noSuchName
  // TRANSPORT_ERROR, SNMPv3 only: the device's Report, or a reply that
  // failed the User-based Security Model's checks.
  DSE_OUTCOME_AUTHENTICATION_FAILED = 5,  // wrong digest: passphrase or protocol
  DSE_OUTCOME_PRIVACY_FAILED = 6,         // the device could not decrypt
  DSE_OUTCOME_UNKNOWN_USER = 7,
  DSE_OUTCOME_UNSUPPORTED_SECURITY_LEVEL = 8,
  DSE_OUTCOME_UNKNOWN_ENGINE = 9,
  DSE_OUTCOME_NOT_IN_TIME_WINDOW = 10,
  // TRANSPORT_ERROR: nothing was sent: an unusable address, a send failure,
  // a value or OID that no request can carry.
  DSE_OUTCOME_NOT_SENT = 11,
};

static_assert(sizeof(DSE_ELEMENT_TYPE) == 4 && sizeof(DSE_ELEMENT_STATE) == 4 &&
              sizeof(DSE_ELEMENT_OUTCOME) == 4);

// ---- Identifiers -------------------------------------------------------------

EXTERN_C const IID LIBID_ORVALINKLib;
EXTERN_C const CLSID CLSID_DSE_Provider;
EXTERN_C const CLSID CLSID_DSE_SNMPElement;
EXTERN_C const IID IID_IDSECallback;
EXTERN_C const IID IID_IDSE_EP_ITERATOR;
EXTERN_C const IID IID_IDSE_ELEMENT;
EXTERN_C const IID IID_IDSE_SCALAR;
EXTERN_C const IID IID_IDSE_COLLECTION;
EXTERN_C const IID IID_IDSE_COMPOSITE;
EXTERN_C const IID IID_IDSE_EP;
EXTERN_C const IID IID_IDSE_ELEMENT_INFO;
EXTERN_C const IID IID_IDSE_ELEMENT_INFO2;

// ---- Names, descriptions, type library ---------------------------------------

inline constexpr char kProviderProgId[] = "Orvalink.DSE_Provider.1";
inline constexpr char kProviderVersionIndependentProgId[] = "Orvalink.DSE_Provider";
inline constexpr char kProviderDescription[] = "Orvalink's Element Provider";
inline constexpr char kElementProgId[] = "Orvalink.DSE_SNMPElement.1";
inline constexpr char kElementVersionIndependentProgId[] = "Orvalink.DSE_SNMPElement";
inline constexpr char kElementDescription[] = "SNMP Element";

// The module carries its type library as resource TYPELIB 1, English (US).
inline constexpr char kTypeLibResourceType[] = "TYPELIB";
inline constexpr int kTypeLibResourceId = 1;
inline constexpr int kTypeLibLanguage = 1033;
inline constexpr int kTypeLibMajorVersion = 1;
inline constexpr int kTypeLibMinorVersion = 0;

// Ids of the settings elements that a host places below a settings parent.
inline constexpr INT kSettingDeviceAddressId = 999;   // VT_BSTR, the agent's address
inline constexpr INT kSettingReadCommunityId = 996;   // VT_BSTR, for get and walk
inline constexpr INT kSettingWriteCommunityId = 995;  // VT_BSTR, for set
inline constexpr INT kSettingTimeoutId = 997;         // VT_I4, hundredths of a second
inline constexpr INT kSettingRetriesId = 998;         // VT_I4
// VT_I4, the SNMP version: 2 for SNMPv2c, 3 for SNMPv3; absent or any other
// value is SNMPv1. Optional: the module never creates it.
inline constexpr INT kSettingVersionId = 994;
// SNMPv3 (994 = 3), each optional and read at each operation like 994:
inline constexpr INT kSettingUserId = 993;            // VT_BSTR, the user name
inline constexpr INT kSettingAuthProtocolId = 992;    // VT_I4: 0 none, 1 MD5, 2 SHA-1, 3 SHA-224,
                                                      // 4 SHA-256, 5 SHA-384, 6 SHA-512
inline constexpr INT kSettingAuthPassphraseId = 991;  // VT_BSTR
inline constexpr INT kSettingPrivProtocolId = 990;    // VT_I4: 0 none, 1 DES, 2 AES-128,
                                                      // 3 AES-192, 4 AES-256
inline constexpr INT kSettingPrivPassphraseId = 989;  // VT_BSTR
inline constexpr INT kSettingContextId = 988;         // VT_BSTR, the context name

// What a scalar element uses until a settings parent says otherwise, and
// what the settings elements it adds to one start with.
inline constexpr INT kDefaultTimeout = 100;  // hundredths of a second: one second per try
inline constexpr INT kDefaultRetries = 2;

// Room of a fixed-size text: a device address or community setting, and each
// text of a queued SNMP request; 63 bytes and the terminator. A longer text
// is refused, never cut.
inline constexpr size_t kTextFieldSize = 64;

// ---- Interfaces ----------------------------------------------------------------

struct IDSE_ELEMENT;
struct IDSE_EP_ITERATOR;

// Implemented by the host (and internally by the module's elements): called
// once when an operation started by GetValue or SetValue has finished, before
// that call returns. pCompletingObject is the element the operation was
// started on; it carries no reference for the callee.
struct IDSECallback : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT* pCompletingObject) = 0;  // 3
};

// Every element. The pointer an element is handed out by is its primary
// interface (IDSE_SCALAR, IDSE_COMPOSITE or IDSE_COLLECTION), which begins
// with these slots.
struct IDSE_ELEMENT : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT* pParent) = 0;             // 3
  virtual HRESULT STDMETHODCALLTYPE GetValue(IDSECallback* pCallback) = 0;            // 4
  virtual HRESULT STDMETHODCALLTYPE SetValue(IDSECallback* pCallback) = 0;            // 5
  virtual HRESULT STDMETHODCALLTYPE Abort() = 0;                                      // 6
  virtual HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** pParent) = 0;    // 7
  virtual HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* pType) = 0;     // 8
  virtual HRESULT STDMETHODCALLTYPE get_ElementId(INT* pType) = 0;                    // 9
  virtual HRESULT STDMETHODCALLTYPE put_ElementId(INT) = 0;                           // 10
  virtual HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* pTime) = 0;                  // 11
  virtual HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* pTimeout) = 0;            // 12
  virtual HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) = 0;                      // 13
  virtual HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* pState) = 0;  // 14
  virtual HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT* pCollectionID) = 0;  // 15
};

// An iterator over elements: IEnumVARIANT (Next, Skip, Reset, Clone in slots
// 3 to 6; Next delivers each element as VT_UNKNOWN holding its primary
// interface, and VT_EMPTY past the end) plus a search by element id.
struct IDSE_EP_ITERATOR : public IEnumVARIANT {
  virtual HRESULT STDMETHODCALLTYPE FindElement(INT ElementId, IDSE_ELEMENT** pElement) = 0;  // 7
};

// The provider object (class DSE_Provider).
struct IDSE_EP : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSchema(IDSE_EP_ITERATOR** ppSchema) = 0;  // 3
};

// An element that holds one value (DSE_SCALAR).
struct IDSE_SCALAR : public IDSE_ELEMENT {
  virtual HRESULT STDMETHODCALLTYPE get_ElementValue(VARIANT* pValue) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE put_ElementValue(VARIANT* pValue) = 0;  // 17
};

// A group of elements (DSE_COMPOSITE).
struct IDSE_COMPOSITE : public IDSE_ELEMENT {
  virtual HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE AddElement(IDSE_ELEMENT* pElement) = 0;                  // 17
};

// A table (DSE_COLLECTION), read in rows.
struct IDSE_COLLECTION : public IDSE_ELEMENT {
  virtual HRESULT STDMETHODCALLTYPE get_ElementRowCount(INT* pRowCount) = 0;                 // 16
  virtual HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** ppIterator) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE get_ElementHasIndex1051(INT* pHasIndex) = 0;             // 18
};

// What one exchange, or the exchanges of one operation, saw on the wire.
struct DSE_ELEMENT_EXCHANGE {
  INT requests;             // requests sent, each resend counted
  INT repliesUsed;          // replies taken as answers
  INT repliesMalformed;     // dropped: not decodable, or no Response of the request's version
  INT repliesWrongId;       // dropped: the request id of no try of the exchange
  INT repliesWrongObjects;  // dropped: their bindings do not answer what was asked
  INT errorStatus;          // the error status of the last reply used (0, noError, without one)
  INT errorIndex;           // and its error index
};

// What a host may ask of any element object beyond the element interfaces:
// the definition the element was built on (the map file's name, OID,
// syntax and access codes), the row it stands on, and the exchanges of its
// last operation. Every element object of the module answers
// QueryInterface for it; the pointer it hands out carries one reference,
// like any other. Text comes back as a new BSTR that the caller frees with
// SysFreeString.
struct IDSE_ELEMENT_INFO : public IUnknown {
  // Column 1 of the element's map line, converted from the ANSI code page;
  // the empty text (a null BSTR) for an element built without a definition.
  virtual HRESULT STDMETHODCALLTYPE get_ElementName(BSTR* pName) = 0;  // 3
  // Column 3 of the map line in dotted decimal, as the map file writes it:
  // without the instance .0 that a scalar outside tables reads, and without
  // a row's instance.
  virtual HRESULT STDMETHODCALLTYPE get_ElementOid(BSTR* pOid) = 0;  // 4
  // The syntax code (-1 for none, 2 integer, 3 bits, 4 string, 6 oid, 64 to
  // 71 the application types, 79 DateAndTime) and the access code (0
  // read-only, 1 read-write, 2 read-create, 3 not-accessible).
  virtual HRESULT STDMETHODCALLTYPE get_ElementSyntax(INT* pSyntax) = 0;  // 5
  virtual HRESULT STDMETHODCALLTYPE get_ElementAccess(INT* pAccess) = 0;  // 6
  // For a table's collection, its row or a column: the instance of the row
  // at the cursor, the sub-identifiers below the column in dotted decimal
  // ("1.5"), with S_OK. For a column read on its own, the instance of the
  // record it addresses. S_FALSE with a null BSTR when the element stands on
  // no row (outside tables, before the first read, past a group's end).
  virtual HRESULT STDMETHODCALLTYPE get_ElementInstance(BSTR* pInstance) = 0;  // 7
  // The counts of the element's last GetValue or SetValue; E_NOTIMPL, all
  // counts 0, where they are not kept.
  virtual HRESULT STDMETHODCALLTYPE get_ElementExchange(DSE_ELEMENT_EXCHANGE* pExchange) = 0;  // 8
};

// IDSE_ELEMENT_INFO and why the element's last operation ended as it did.
// Every element object of the module answers QueryInterface for it, with the
// pointer it gives for IDSE_ELEMENT_INFO.
struct IDSE_ELEMENT_INFO2 : public IDSE_ELEMENT_INFO {
  // *pOutcome the code of the element's last GetValue or SetValue, and
  // *pErrorStatus (may be null: not wanted) the SNMP error status behind
  // DSE_OUTCOME_DEVICE_ERROR (genErr, readOnly, ...), else 0.
  // DSE_OUTCOME_OK before any operation. E_POINTER for a null pOutcome.
  virtual HRESULT STDMETHODCALLTYPE get_ElementOutcome(DSE_ELEMENT_OUTCOME* pOutcome,
                                                       INT* pErrorStatus) = 0;  // 9
};
