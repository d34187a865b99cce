// A host written from the Windows install's host writers' kit alone
// (include\dse_interfaces.h, include\dse_guids.cpp): it creates the provider
// by its ProgID, gives the schema a settings parent that names the device,
// reads sysDescr and prints it. windows_packages_test.py compiles it with
// mingw-w64 against an installed copy and runs it under Wine; the project's
// build does not compile it.
//
//   host_kit_client ADDRESS COMMUNITY
#include <cstdio>
#include <string>
#include <vector>

#include "dse_interfaces.h"

namespace {

constexpr INT kSysDescrId = 701;

// *out = value, as a property getter gives it.
template <typename T>
HRESULT Give(T* out, T value) {
  // The getters built on this answer a null out pointer with E_POINTER.
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// What the settings parent's elements share: IUnknown for one interface.
template <typename Interface>
class Object : public Interface {
 public:
  // Must be virtual: Release deletes through this base, and SettingsParent's destructor has
  // references to give back.
  virtual ~Object() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // *ppv is already null here, so a refused interface leaves the caller no stale pointer.
    if (!Answers(riid)) return E_NOINTERFACE;
    *ppv = static_cast<Interface*>(this);
    // The caller receives a reference of its own and has to release it.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because references_ is gone once the object has deleted itself.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Each derived class overrides this with its whole chain of interfaces; one left out is refused
  // by QueryInterface.
  virtual bool Answers(REFIID riid) const { return IsEqualIID(riid, IID_IUnknown); }

 private:
  // The creator owns the first reference, so an object fresh from new is handed out without an
  // AddRef.
  LONG references_ = 1;
};

// The elements the settings parent holds, found by id.
class Elements : public Object<IDSE_EP_ITERATOR> {
 public:
  // The list is borrowed, not copied: elements added later are found too, and the SettingsParent
  // must outlive this object.
  explicit Elements(std::vector<IDSE_ELEMENT*>* elements) : elements_(elements) {}
  HRESULT STDMETHODCALLTYPE FindElement(INT id, IDSE_ELEMENT** found) override {
    if (!found) return E_POINTER;
    *found = nullptr;
    for (IDSE_ELEMENT* element : *elements_) {
      INT elementId = 0;
      if (SUCCEEDED(element->get_ElementId(&elementId)) && elementId == id) {
        element->AddRef();
        *found = element;
        return S_OK;
      }
    }
    // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK or look at the null pointer
    // to notice an unknown id.
    return S_FALSE;
  }
  // Enumeration ends at once with nothing fetched; the held elements are reached through
  // FindElement alone.
  HRESULT STDMETHODCALLTYPE Next(ULONG, VARIANT*, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

 protected:
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumVARIANT) ||
           IsEqualIID(riid, IID_IDSE_EP_ITERATOR);
  }

 private:
  std::vector<IDSE_ELEMENT*>* elements_;
};

// The settings parent: a composite that holds the device address (element
// 999, one of the provider's own scalars) and takes the settings elements
// the provider adds.
class SettingsParent : public Object<IDSE_COMPOSITE> {
 public:
  // Gives back the references AddElement took.
  ~SettingsParent() override {
    for (IDSE_ELEMENT* element : elements_) element->Release();
  }
  // The new iterator's first reference passes to the caller.
  HRESULT STDMETHODCALLTYPE get_ElementIterator(IDSE_EP_ITERATOR** iterator) override {
    if (!iterator) return E_POINTER;
    *iterator = new Elements(&elements_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddElement(IDSE_ELEMENT* element) override {
    if (!element) return E_POINTER;
    // The list holds its own reference, which lets Read release its pointer right after adding.
    element->AddRef();
    elements_.push_back(element);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ElementType(DSE_ELEMENT_TYPE* type) override {
    return Give(type, DSE_COMPOSITE);
  }
  HRESULT STDMETHODCALLTYPE SetParent(IDSE_ELEMENT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(IDSECallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetValue(IDSECallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Abort() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementParent(IDSE_ELEMENT** parent) override {
    // The cast is needed for template deduction: a bare nullptr would give Give a second,
    // conflicting type for T.
    return Give(parent, static_cast<IDSE_ELEMENT*>(nullptr));
  }
  HRESULT STDMETHODCALLTYPE get_ElementId(INT* id) override { return Give(id, INT{0}); }
  // Accepts the id and drops it; get_ElementId goes on answering 0.
  HRESULT STDMETHODCALLTYPE put_ElementId(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_RefreshTime(INT* time) override { return Give(time, INT{0}); }
  HRESULT STDMETHODCALLTYPE get_ElementTimeout(INT* timeout) override {
    return Give(timeout, INT{0});
  }
  HRESULT STDMETHODCALLTYPE put_ElementTimeout(INT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_ElementState(DSE_ELEMENT_STATE* state) override {
    return Give(state, DSE_ELEMENT_NO_ERROR);
  }
  HRESULT STDMETHODCALLTYPE get_ElementCollectionID(INT*) override { return E_NOTIMPL; }

 protected:
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDSE_ELEMENT) ||
           IsEqualIID(riid, IID_IDSE_COMPOSITE);
  }

 private:
  std::vector<IDSE_ELEMENT*> elements_;
};

// Counts the Complete calls of the read.
class Callback : public Object<IDSECallback> {
 public:
  HRESULT STDMETHODCALLTYPE Complete(IDSE_ELEMENT*) override {
    ++completed;
    return S_OK;
  }
  // Read checks this as soon as GetValue returns, so the Complete call has to have arrived by
  // then.
  int completed = 0;

 protected:
  bool Answers(REFIID riid) const override {
    return IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDSECallback);
  }
};

std::wstring Wide(const char* text) {
  // With -1 the length includes the terminating null: "abc" gives 4, and the string gets 3
  // characters. A failed conversion (0) and an empty text (1) both end as an empty string.
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  // Writes the null as well, which falls on the string's own terminator.
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  return wide;
}

std::string Utf8(const wchar_t* text, UINT length) {
  // The length is explicit, so no terminator is counted or written. A length of 0 makes the call
  // return 0, and the result is empty.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// Returns 1 so that Read can pass it straight on as the exit status.
int Fail(const char* what, HRESULT hr) {
  std::fprintf(stderr, "host_kit_client: %s failed: 0x%08lX\n", what,
               static_cast<unsigned long>(hr));
  return 1;
}

// A scalar of the provider's own, without a definition, holding one setting.
HRESULT MakeSetting(INT id, const char* text, IDSE_ELEMENT** setting) {
  CLSID element{};
  // The ProgID is looked up in the registry, so the provider must be registered on this machine.
  HRESULT hr = CLSIDFromProgID(Wide(kElementVersionIndependentProgId).c_str(), &element);
  if (FAILED(hr)) return hr;
  IDSE_ELEMENT* standalone = nullptr;
  hr = CoCreateInstance(element, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_ELEMENT,
                        reinterpret_cast<void**>(&standalone));
  if (FAILED(hr)) return hr;
  IDSE_SCALAR* scalar = nullptr;
  hr = standalone->QueryInterface(IID_IDSE_SCALAR, reinterpret_cast<void**>(&scalar));
  // Released whether or not the query succeeded; on success the scalar pointer keeps the object
  // alive.
  standalone->Release();
  if (FAILED(hr)) return hr;
  scalar->put_ElementId(id);
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = SysAllocString(Wide(text).c_str());
  hr = scalar->put_ElementValue(&value);
  // An input VARIANT stays the caller's, so the string allocated above is freed here.
  VariantClear(&value);
  *setting = scalar;
  // On success the scalar's reference passes to the caller.
  return hr;
}

// Creates the provider, takes its schema, attaches the settings, then reads one scalar. Each
// pointer is released once the next one no longer needs it.
int Read(const char* address, const char* community) {
  CLSID provider{};
  HRESULT hr = CLSIDFromProgID(Wide(kProviderVersionIndependentProgId).c_str(), &provider);
  if (FAILED(hr)) return Fail("CLSIDFromProgID", hr);
  IDSE_EP* ep = nullptr;
  hr = CoCreateInstance(provider, nullptr, CLSCTX_INPROC_SERVER, IID_IDSE_EP,
                        reinterpret_cast<void**>(&ep));
  if (FAILED(hr)) return Fail("creating the provider", hr);
  IDSE_EP_ITERATOR* schema = nullptr;
  hr = ep->GetSchema(&schema);
  // The schema holds its own reference, so the provider object is not needed beyond this call.
  ep->Release();
  if (FAILED(hr)) return Fail("GetSchema", hr);

  SettingsParent* settings = new SettingsParent;
  for (auto [id, text] : {std::pair{kSettingDeviceAddressId, address},
                          std::pair{kSettingReadCommunityId, community}}) {
    IDSE_ELEMENT* setting = nullptr;
    hr = MakeSetting(id, text, &setting);
    if (FAILED(hr)) return Fail("making a setting", hr);
    settings->AddElement(setting);
    // The settings parent took a reference in AddElement, so this one can go.
    setting->Release();
  }
  // The settings parent is given to the top of the tree, which the schema's
  // iterator belongs to; the tree does not hold it, so it lives until the
  // read is over.
  IDSE_COMPOSITE* top = nullptr;
  hr = schema->QueryInterface(IID_IDSE_COMPOSITE, reinterpret_cast<void**>(&top));
  if (FAILED(hr)) return Fail("IDSE_COMPOSITE of the schema", hr);
  // Has to precede GetValue, since the device address and community come from these settings.
  hr = top->SetParent(settings);
  top->Release();
  if (FAILED(hr)) return Fail("SetParent", hr);
  IDSE_ELEMENT* found = nullptr;
  hr = schema->FindElement(kSysDescrId, &found);
  schema->Release();
  // An unknown id gives S_FALSE, which FAILED would let through; it is reported as 0x00000001.
  if (hr != S_OK) return Fail("FindElement(sysDescr)", hr);
  IDSE_SCALAR* sysDescr = nullptr;
  hr = found->QueryInterface(IID_IDSE_SCALAR, reinterpret_cast<void**>(&sysDescr));
  found->Release();
  if (FAILED(hr)) return Fail("IDSE_SCALAR", hr);

  Callback* callback = new Callback;
  hr = sysDescr->GetValue(callback);
  // Success alone is not enough: exactly one Complete must have been received.
  if (FAILED(hr) || callback->completed != 1) return Fail("GetValue", hr);
  callback->Release();
  VARIANT value;
  VariantInit(&value);
  hr = sysDescr->get_ElementValue(&value);
  sysDescr->Release();
  // Comes after the last use of the scalar, because the tree holds no reference that would keep
  // the settings alive.
  settings->Release();
  // A value of another type also ends here, in which case the code printed may be a success code.
  if (FAILED(hr) || V_VT(&value) != VT_BSTR) return Fail("get_ElementValue", hr);
  // The length comes from the BSTR itself, so a null character inside the text does not shorten
  // the conversion.
  std::printf("%s\n", Utf8(V_BSTR(&value), SysStringLen(V_BSTR(&value))).c_str());
  VariantClear(&value);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program's name too. The exit status is 2 for wrong usage, 1 for a failed step
  // and 0 after printing the value.
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_kit_client ADDRESS COMMUNITY\n");
    return 2;
  }
  // COM must be initialized on this thread before Read creates objects. S_FALSE, meaning it
  // already was, passes as success.
  HRESULT hr = CoInitialize(nullptr);
  if (FAILED(hr)) return Fail("CoInitialize", hr);
  int status = Read(argv[1], argv[2]);
  // Balances the CoInitialize above, and comes after Read because that makes all the COM calls.
  CoUninitialize();
  return status;
}
