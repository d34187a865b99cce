// The contract as a host sees it: the identifiers' values, the slot of every
// method, and the type library that a module built with
// orvalink_add_typelib carries as resource TYPELIB 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contract/dse_interfaces.h"
#include "platform/codepage.h"
#include "platform/module.h"

namespace {

// Pins a COM contract from two sides: the identifiers, enumeration values and vtable slots that
// the header compiles to, and the type library embedded in built modules. Plain tests compare the
// header with literal values. The parameterised fixture loads a module, copies its type library
// resource into a byte vector and keeps the module loaded until teardown; tests then parse those
// bytes with MsftReader or search them raw, while the Windows-only ones give the module's path to
// OLE Automation. SlotOf ties the two sides together: its results are checked against fixed
// numbers, then against the offsets the library records.
static_assert(DSE_ELEMENT_OPTIMEOUT == 2 && DSE_ELEMENT_OP_TRANSPORT_ERROR == 4);
static_assert(DSE_COLLECTION == 2);

// StringFromGUID2 counts the terminating null in its result: 38 characters of text give 39 units.
// Passing that count on converts the terminator too, and both 40-element buffers have room for it.
std::string GuidText(const GUID& guid) {
  OLECHAR wide[40] = {};
  const int units = StringFromGUID2(guid, wide, 40);
  char text[40] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, units, text, sizeof text, nullptr, nullptr);
  return text;
}

// The comparison is on text, so a mismatch prints both GUIDs in readable form. The literals need
// braces and upper-case hex digits, as GuidText produces them.
TEST(Identifiers, HaveThePublishedValues) {
  struct Case {
    const char* name;
    const GUID* guid;
    const char* text;
  };
  const Case cases[] = {
      {"LIBID_ORVALINKLib", &LIBID_ORVALINKLib, "{C583BBC8-8031-11D4-B828-009027511306}"},
      {"CLSID_DSE_Provider", &CLSID_DSE_Provider, "{20CBA9DC-9F7A-4A76-BBD1-B4E931C7821C}"},
      {"CLSID_DSE_SNMPElement", &CLSID_DSE_SNMPElement, "{60122FE8-1260-490A-8016-74AC18224AF7}"},
      {"IID_IDSECallback", &IID_IDSECallback, "{C583BBB9-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_EP_ITERATOR", &IID_IDSE_EP_ITERATOR, "{C583BBBD-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_ELEMENT", &IID_IDSE_ELEMENT, "{C583BBBF-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_SCALAR", &IID_IDSE_SCALAR, "{C583BBC1-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_COLLECTION", &IID_IDSE_COLLECTION, "{C583BBC3-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_COMPOSITE", &IID_IDSE_COMPOSITE, "{C583BBC5-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_EP", &IID_IDSE_EP, "{C583BBC7-8031-11D4-B828-009027511306}"},
      {"IID_IDSE_ELEMENT_INFO", &IID_IDSE_ELEMENT_INFO, "{2173844A-0B12-4CD0-961B-5B7D19A9DBCE}"},
  };
  for (const Case& c : cases) EXPECT_EQ(GuidText(*c.guid), c.text) << c.name;
}

// The vtable slot of a virtual method, from its member pointer: under the
// Itanium C++ ABI (GCC and Clang, also for mingw-w64) a pointer to a virtual
// member function holds 1 + the method's byte offset in the vtable.
template <class C, class R, class... A>
std::ptrdiff_t SlotOf(R (STDMETHODCALLTYPE C::*method)(A...)) {
  // Mirrors the two words of a member function pointer under that ABI: the encoded vtable offset,
  // then the adjustment to this, which SlotOf does not use.
  struct Raw {
    std::ptrdiff_t ptr;
    std::ptrdiff_t adj;
  };
  // Stops the build on an ABI whose member pointers have another size, where the memcpy below
  // would read the wrong bytes.
  static_assert(sizeof(method) == sizeof(Raw));
  Raw raw;
  std::memcpy(&raw, &method, sizeof raw);
  // With 8-byte pointers, a method at byte offset 24 is held as 25, and (25 - 1) / 8 gives slot 3.
  return (raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Slots 0 to 2 belong to IUnknown, so an interface's own methods start at 3. IDSE_ELEMENT runs to
// slot 15, which is why the methods added by the scalar, composite and collection interfaces start
// at 16. Inserting or reordering a virtual method in the header shifts the later slots and fails
// here.
TEST(Interfaces, MethodsSitInTheirSlots) {
  struct Case {
    const char* method;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
  };
  const Case cases[] = {
      {"IDSE_EP::GetSchema", SlotOf(&IDSE_EP::GetSchema), 3},
      {"IDSE_EP_ITERATOR::Next", SlotOf(&IDSE_EP_ITERATOR::Next), 3},
      {"IDSE_EP_ITERATOR::Clone", SlotOf(&IDSE_EP_ITERATOR::Clone), 6},
      {"IDSE_EP_ITERATOR::FindElement", SlotOf(&IDSE_EP_ITERATOR::FindElement), 7},
      {"IDSECallback::Complete", SlotOf(&IDSECallback::Complete), 3},
      {"SetParent", SlotOf(&IDSE_ELEMENT::SetParent), 3},
      {"GetValue", SlotOf(&IDSE_ELEMENT::GetValue), 4},
      {"SetValue", SlotOf(&IDSE_ELEMENT::SetValue), 5},
      {"Abort", SlotOf(&IDSE_ELEMENT::Abort), 6},
      {"get_ElementParent", SlotOf(&IDSE_ELEMENT::get_ElementParent), 7},
      {"get_ElementType", SlotOf(&IDSE_ELEMENT::get_ElementType), 8},
      {"get_ElementId", SlotOf(&IDSE_ELEMENT::get_ElementId), 9},
      {"put_ElementId", SlotOf(&IDSE_ELEMENT::put_ElementId), 10},
      {"get_RefreshTime", SlotOf(&IDSE_ELEMENT::get_RefreshTime), 11},
      {"get_ElementTimeout", SlotOf(&IDSE_ELEMENT::get_ElementTimeout), 12},
      {"put_ElementTimeout", SlotOf(&IDSE_ELEMENT::put_ElementTimeout), 13},
      {"get_ElementState", SlotOf(&IDSE_ELEMENT::get_ElementState), 14},
      {"get_ElementCollectionID", SlotOf(&IDSE_ELEMENT::get_ElementCollectionID), 15},
      {"IDSE_SCALAR::get_ElementValue", SlotOf(&IDSE_SCALAR::get_ElementValue), 16},
      {"IDSE_SCALAR::put_ElementValue", SlotOf(&IDSE_SCALAR::put_ElementValue), 17},
      {"IDSE_COMPOSITE::get_ElementIterator", SlotOf(&IDSE_COMPOSITE::get_ElementIterator), 16},
      {"IDSE_COMPOSITE::AddElement", SlotOf(&IDSE_COMPOSITE::AddElement), 17},
      {"IDSE_COLLECTION::get_ElementRowCount", SlotOf(&IDSE_COLLECTION::get_ElementRowCount), 16},
      {"IDSE_COLLECTION::get_ElementIterator", SlotOf(&IDSE_COLLECTION::get_ElementIterator), 17},
      {"IDSE_COLLECTION::get_ElementHasIndex1051",
       SlotOf(&IDSE_COLLECTION::get_ElementHasIndex1051), 18},
      {"IDSE_ELEMENT_INFO::get_ElementName", SlotOf(&IDSE_ELEMENT_INFO::get_ElementName), 3},
      {"IDSE_ELEMENT_INFO::get_ElementOid", SlotOf(&IDSE_ELEMENT_INFO::get_ElementOid), 4},
      {"IDSE_ELEMENT_INFO::get_ElementSyntax", SlotOf(&IDSE_ELEMENT_INFO::get_ElementSyntax), 5},
      {"IDSE_ELEMENT_INFO::get_ElementAccess", SlotOf(&IDSE_ELEMENT_INFO::get_ElementAccess), 6},
      {"IDSE_ELEMENT_INFO::get_ElementInstance", SlotOf(&IDSE_ELEMENT_INFO::get_ElementInstance),
       7},
      {"IDSE_ELEMENT_INFO::get_ElementExchange", SlotOf(&IDSE_ELEMENT_INFO::get_ElementExchange),
       8},
  };
  for (const Case& c : cases) EXPECT_EQ(c.slot, c.expected) << c.method;
}

// ---- Reading a type library (the "MSFT" format that widl writes) ------------

enum TypeKind { kEnum = 0, kInterface = 3, kCoclass = 5, kAlias = 6 };

// One type as the library records it. doc and guid are empty when the entry's offset is negative,
// which is how the format marks an absent value.
struct TypeInfoEntry {
  int kind;
  std::string name;
  std::optional<std::string> doc;
  std::optional<GUID> guid;
};

// What Read returns. An absent description becomes an empty string and an absent library id an
// all-zero GUID, so the tests' comparisons fail on them without a separate check.
struct TypeLibContents {
  std::string name;
  std::string doc;
  GUID libid;
  int majorVersion;
  int minorVersion;
  std::vector<TypeInfoEntry> typeInfos;
  std::set<std::string> names;  // every name in the name table
};

// Reads the parts of a type library that the contract fixes. Every offset is
// checked against the blob; nullopt when the blob is not a well-formed
// library.
class MsftReader {
 public:
  // The span only borrows the bytes, so the blob must outlive the reader. What Read returns holds
  // copies and does not depend on it.
  explicit MsftReader(std::span<const uint8_t> blob) : blob_(blob) {}

  // Finds the tables first, since Name, String and Guid add their offsets to the table positions
  // stored here. A read that fails its range check yields zero or empty and clears ok_, so parsing
  // carries on and the result is thrown away at the end.
  std::optional<TypeLibContents> Read() {
    if (blob_.size() < 4 || std::memcmp(blob_.data(), "MSFT", 4) != 0) return std::nullopt;
    TypeLibContents lib{};
    const int32_t count = Int(0x20);
    // count sizes the offset array and drives the loop below, so an implausible value is turned
    // down before either uses it.
    if (count < 0 || count > 1000) return std::nullopt;
    // The segment directory follows the 0x54-byte header and one 4-byte offset for each type, plus
    // 4 more bytes when bit 0x100 is set in the word at 0x14. With 10 types and the bit clear it
    // starts at 84 + 40 = 124.
    const size_t segments = 0x54 + 4 * static_cast<size_t>(count) + ((Int(0x14) & 0x100) ? 4 : 0);
    // Directory entries are 16 bytes long and begin with the segment's offset, followed by its
    // length. The factors 0, 5, 7 and 8 pick the type info, GUID, name and string segments.
    typeInfoTable_ = Int(segments + 16 * 0);
    guidTable_ = Int(segments + 16 * 5);
    nameTable_ = Int(segments + 16 * 7);
    const int32_t nameTableLength = Int(segments + 16 * 7 + 4);
    stringTable_ = Int(segments + 16 * 8);

    // Both version numbers share one word, the major in the low half and the minor in the high
    // half, so version 1.0 is stored as 0x00000001.
    lib.majorVersion = Int(0x18) & 0xffff;
    lib.minorVersion = (Int(0x18) >> 16) & 0xffff;
    lib.name = Name(Int(0x38));
    lib.doc = String(Int(0x24)).value_or("");
    lib.libid = Guid(Int(0x08)).value_or(GUID{});
    for (int32_t i = 0; i < count; ++i) {
      // The array after the header holds offsets relative to the type info table, not to the start
      // of the blob.
      const size_t base = static_cast<size_t>(typeInfoTable_) + Int(0x54 + 4 * i);
      TypeInfoEntry entry;
      // The kind sits in the low four bits and is compared with TypeKind; the mask drops the other
      // bits of the word.
      entry.kind = Int(base) & 0xf;
      entry.guid = Guid(Int(base + 0x2c));
      entry.name = Name(Int(base + 0x34));
      entry.doc = String(Int(base + 0x3c));
      lib.typeInfos.push_back(entry);
    }
    // Name entries: hreftype, hash link, length (low byte), text padded to 4.
    for (int32_t offset = 0; offset >= 0 && offset + 12 <= nameTableLength;) {
      const int32_t length = Int(nameTable_ + offset + 8) & 0xff;
      lib.names.insert(Name(offset));
      // The text is padded to a multiple of 4. "IDSE_EP" has 7 characters, which round up to 8, so
      // the next entry starts 20 bytes on; a length of 12 stays 12 and gives 24. Even an empty
      // name moves the offset by 12, so the loop ends.
      offset += 12 + ((length + 3) & ~3);
    }
    // One check here covers the reads above, because ok_ stays false once a read has failed.
    if (!ok_) return std::nullopt;
    return lib;
  }

 private:
  // Reads four little-endian bytes whatever their alignment. The top byte is widened to unsigned
  // first because shifting 0x80 or more left by 24 would overflow an int. Bytes FF FF FF FF come
  // out as -1, the value the lookups below take as "none".
  int32_t Int(size_t offset) {
    if (offset + 4 > blob_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<int32_t>(blob_[offset] | blob_[offset + 1] << 8 | blob_[offset + 2] << 16 |
                                static_cast<uint32_t>(blob_[offset + 3]) << 24);
  }
  std::string Text(size_t offset, size_t length) {
    if (offset + length > blob_.size()) {
      ok_ = false;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(blob_.data() + offset), length);
  }
  // The offset is relative to the name table. The text starts after the entry's three 4-byte
  // fields, and its length is the low byte of the third, hence the mask.
  std::string Name(int32_t offset) {
    if (offset < 0) return {};
    const size_t at = static_cast<size_t>(nameTable_) + offset;
    return Text(at + 12, Int(at + 8) & 0xff);
  }
  // String-table entries: a 16-bit length, then the text. -1: none.
  std::optional<std::string> String(int32_t offset) {
    if (offset < 0) return std::nullopt;
    const size_t at = static_cast<size_t>(stringTable_) + offset;
    // Int reads four bytes, but only the low two are the length; the mask removes the first two
    // bytes of text read along with them.
    return Text(at + 2, Int(at) & 0xffff);
  }
  // GUID-table entries: the GUID in its in-memory (little-endian) form.
  std::optional<GUID> Guid(int32_t offset) {
    if (offset < 0) return std::nullopt;
    const size_t at = static_cast<size_t>(guidTable_) + offset;
    if (at + sizeof(GUID) > blob_.size()) {
      ok_ = false;
      return std::nullopt;
    }
    GUID guid;
    // Copied bytewise, because a position in the blob need not be aligned for a GUID.
    std::memcpy(&guid, blob_.data() + at, sizeof guid);
    return guid;
  }

  std::span<const uint8_t> blob_;
  int32_t typeInfoTable_ = 0, guidTable_ = 0, nameTable_ = 0, stringTable_ = 0;
  // Nothing sets this back to true, so a reader serves for one blob and one Read.
  bool ok_ = true;
};

// Each case loads one module: the probe, and the provider module itself when
// it is part of the build.
class TypeLibResource : public testing::TestWithParam<const char*> {
 protected:
  // A failed ASSERT here keeps the test body from running, but TearDown still runs. That is why it
  // checks module_ for null before freeing it.
  void SetUp() override {
    module_ = LoadLibraryA(GetParam());
    ASSERT_NE(module_, nullptr) << "cannot load " << GetParam();
    HRSRC resource =
        FindResourceA(module_, MAKEINTRESOURCEA(kTypeLibResourceId), kTypeLibResourceType);
    ASSERT_NE(resource, nullptr) << "no TYPELIB 1 in the module";
    HGLOBAL loaded = LoadResource(module_, resource);
    ASSERT_NE(loaded, nullptr);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    // The locked resource is part of the module's image, so the pointer needs no release but dies
    // with the module. The copy gives the tests bytes of their own.
    blob_.assign(data, data + SizeofResource(module_, resource));
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }

  // Searches the raw bytes without parsing them. The view is built with an explicit size, so the
  // zero bytes throughout the library do not end the search early.
  bool Contains(std::string_view text) const {
    return std::string_view(reinterpret_cast<const char*>(blob_.data()), blob_.size()).find(text) !=
           std::string_view::npos;
  }

  // Stays loaded for the whole test, because the OLE tests ask this handle for the module's path.
  HMODULE module_ = nullptr;
  std::vector<uint8_t> blob_;
};

TEST_P(TypeLibResource, DescribesTheLibrary) {
  std::optional<TypeLibContents> lib = MsftReader(blob_).Read();
  ASSERT_TRUE(lib.has_value()) << "TYPELIB 1 is not a type library";
  EXPECT_EQ(lib->name, "ORVALINKLib");
  EXPECT_EQ(lib->doc, "Orvalink 1.0 Type Library");
  EXPECT_TRUE(IsEqualGUID(lib->libid, LIBID_ORVALINKLib)) << GuidText(lib->libid);
  EXPECT_EQ(lib->majorVersion, 1);
  EXPECT_EQ(lib->minorVersion, 0);
  EXPECT_TRUE(Contains("stdole2.tlb")) << "the standard OLE library is not imported";
}

// Three checks work together: each listed name occurs once, there are two enumerations, and the
// total is the eight listed types plus those two. An extra, missing or doubled type upsets at
// least one of them.
TEST_P(TypeLibResource, CarriesExactlyThePublishedTypes) {
  std::optional<TypeLibContents> lib = MsftReader(blob_).Read();
  ASSERT_TRUE(lib.has_value());
  struct Expected {
    int kind;
    const char* name;
    const char* doc;
    const GUID* guid;
  };
  const Expected expected[] = {
      {kInterface, "IDSE_EP", "Element Provider Interface", &IID_IDSE_EP},
      {kInterface, "IDSE_EP_ITERATOR", "DSE EP Iterator Interface", &IID_IDSE_EP_ITERATOR},
      {kInterface, "IDSE_ELEMENT", "DSE Element Interface", &IID_IDSE_ELEMENT},
      {kInterface, "IDSECallback", "DSE Callback Interface", &IID_IDSECallback},
      {kCoclass, "DSE_Provider", "DSE_Provider Class", &CLSID_DSE_Provider},
      {kCoclass, "DSE_SNMPElement", "SNMPElement Class", &CLSID_DSE_SNMPElement},
      // The enumerations are anonymous, named by a typedef.
      {kAlias, "DSE_ELEMENT_TYPE", nullptr, nullptr},
      {kAlias, "DSE_ELEMENT_STATE", nullptr, nullptr},
  };
  // A null doc or guid in the table means that property is not compared, as for the two typedefs.
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    int found = 0;
    for (const TypeInfoEntry& info : lib->typeInfos) {
      if (info.name != e.name) continue;
      ++found;
      EXPECT_EQ(info.kind, e.kind);
      if (e.doc != nullptr) {
        // The fallback text makes a missing description fail as a plain mismatch, without reading
        // an empty optional.
        EXPECT_EQ(info.doc.value_or("<none>"), e.doc);
      }
      if (e.guid != nullptr) {
        ASSERT_TRUE(info.guid.has_value());
        EXPECT_TRUE(IsEqualGUID(*info.guid, *e.guid)) << GuidText(*info.guid);
      }
    }
    EXPECT_EQ(found, 1);
  }
  int enums = 0;
  for (const TypeInfoEntry& info : lib->typeInfos) enums += info.kind == kEnum;
  EXPECT_EQ(enums, 2);
  EXPECT_EQ(lib->typeInfos.size(), std::size(expected) + 2) << "unexpected entries in the library";

  // The element interfaces a host reaches by QueryInterface stay out.
  for (const char* absent :
       {"IDSE_SCALAR", "IDSE_COMPOSITE", "IDSE_COLLECTION", "IDSE_ELEMENT_INFO"}) {
    // The name table is stricter than the list of types: it would also show one of these names if
    // it were used only for a member or a reference.
    EXPECT_EQ(lib->names.count(absent), 0u) << absent;
  }
  for (const char* value : {"DSE_SCALAR", "DSE_COMPOSITE", "DSE_COLLECTION", "DSE_ELEMENT_NO_ERROR",
                            "DSE_ELEMENT_OP_IN_PROGRESS", "DSE_ELEMENT_OPTIMEOUT",
                            "DSE_ELEMENT_OP_GEN_ERROR", "DSE_ELEMENT_OP_TRANSPORT_ERROR"}) {
    EXPECT_EQ(lib->names.count(value), 1u) << value;
  }
}

// These descriptions belong to members, which MsftReader does not parse, so they are looked for as
// plain text in the whole blob.
TEST_P(TypeLibResource, DocumentsTheElementProperties) {
  for (const char* doc : {"parent of Element", "property Type of Element", "property Id of Element",
                          "time in seconds before Element value becomes stale",
                          "timeout for operation on Element in 100th milliseconds",
                          "current state of Operation on Element",
                          "ID of the collection in which this element is contained"}) {
    EXPECT_TRUE(Contains(doc)) << doc;
  }
}

#ifdef _WIN32
// OLE Automation itself loads the library from the module and finds the
// methods in the slots that dse_interfaces.h gives them, and the classes'
// default interfaces.
TEST_P(TypeLibResource, LoadsInOleAutomationWithTheHeadersSlots) {
  // The resource is stored in English (United States).
  EXPECT_NE(FindResourceExA(module_, kTypeLibResourceType, MAKEINTRESOURCEA(kTypeLibResourceId),
                            static_cast<WORD>(kTypeLibLanguage)),
            nullptr);

  WCHAR path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(module_, path, MAX_PATH), 0u);
  ITypeLib* lib = nullptr;
  // Given a module's path, LoadTypeLibEx reads the type library from its resources. REGKIND_NONE
  // keeps the call from registering it, so the test leaves the registry as it was.
  ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, &lib), S_OK);
  // The same total as in CarriesExactlyThePublishedTypes: eight named types and two enumerations.
  EXPECT_EQ(lib->GetTypeInfoCount(), 10u);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_ORVALINKLib));
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(attr);

  // kind is needed next to name because a property's getter and setter share one name in the
  // library: ElementId and ElementTimeout each appear twice, in different slots.
  struct Method {
    const IID* iid;
    const char* name;
    INVOKEKIND kind;
    std::ptrdiff_t slot;
  };
  const Method methods[] = {
      {&IID_IDSE_EP, "GetSchema", INVOKE_FUNC, SlotOf(&IDSE_EP::GetSchema)},
      {&IID_IDSE_EP_ITERATOR, "FindElement", INVOKE_FUNC, SlotOf(&IDSE_EP_ITERATOR::FindElement)},
      {&IID_IDSECallback, "Complete", INVOKE_FUNC, SlotOf(&IDSECallback::Complete)},
      {&IID_IDSE_ELEMENT, "SetParent", INVOKE_FUNC, SlotOf(&IDSE_ELEMENT::SetParent)},
      {&IID_IDSE_ELEMENT, "GetValue", INVOKE_FUNC, SlotOf(&IDSE_ELEMENT::GetValue)},
      {&IID_IDSE_ELEMENT, "SetValue", INVOKE_FUNC, SlotOf(&IDSE_ELEMENT::SetValue)},
      {&IID_IDSE_ELEMENT, "Abort", INVOKE_FUNC, SlotOf(&IDSE_ELEMENT::Abort)},
      {&IID_IDSE_ELEMENT, "ElementParent", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_ElementParent)},
      {&IID_IDSE_ELEMENT, "ElementType", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_ElementType)},
      {&IID_IDSE_ELEMENT, "ElementId", INVOKE_PROPERTYGET, SlotOf(&IDSE_ELEMENT::get_ElementId)},
      {&IID_IDSE_ELEMENT, "ElementId", INVOKE_PROPERTYPUT, SlotOf(&IDSE_ELEMENT::put_ElementId)},
      {&IID_IDSE_ELEMENT, "RefreshTime", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_RefreshTime)},
      {&IID_IDSE_ELEMENT, "ElementTimeout", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_ElementTimeout)},
      {&IID_IDSE_ELEMENT, "ElementTimeout", INVOKE_PROPERTYPUT,
       SlotOf(&IDSE_ELEMENT::put_ElementTimeout)},
      {&IID_IDSE_ELEMENT, "ElementState", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_ElementState)},
      {&IID_IDSE_ELEMENT, "ElementCollectionID", INVOKE_PROPERTYGET,
       SlotOf(&IDSE_ELEMENT::get_ElementCollectionID)},
  };
  for (const Method& m : methods) {
    SCOPED_TRACE(m.name);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*m.iid, &info), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
    int found = 0;
    for (UINT i = 0; i < type->cFuncs; ++i) {
      FUNCDESC* func = nullptr;
      ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
      BSTR name = nullptr;
      info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr);
      char text[64] = {};
      WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr);
      // A function matches only by name and invocation kind together, so the getter of ElementId
      // is not taken for its setter. The count checked after the loop catches a method that is
      // missing or listed twice.
      if (std::string_view(text) == m.name && func->invkind == m.kind) {
        ++found;
        // oVft is a byte offset into the vtable, so it is divided by the pointer size to compare
        // with SlotOf: 24 / 8 is slot 3 in a 64-bit build.
        EXPECT_EQ(func->oVft / static_cast<SHORT>(sizeof(void*)), m.slot);
      }
      // The name string belongs to the caller and is freed directly, while the function
      // description belongs to the type info and goes back through it.
      SysFreeString(name);
      info->ReleaseFuncDesc(func);
    }
    EXPECT_EQ(found, 1);
    info->ReleaseTypeAttr(type);
    info->Release();
  }

  struct Coclass {
    const CLSID* clsid;
    const IID* defaultInterface;
  };
  for (const Coclass& c : {Coclass{&CLSID_DSE_Provider, &IID_IDSE_EP},
                           Coclass{&CLSID_DSE_SNMPElement, &IID_IDSE_ELEMENT}}) {
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(*c.clsid, &info), S_OK);
    INT flags = 0;
    // Index 0 is the first interface the class lists; it must carry the default flag.
    EXPECT_EQ(info->GetImplTypeFlags(0, &flags), S_OK);
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    HREFTYPE ref = 0;
    ITypeInfo* implemented = nullptr;
    // A class refers to its interface by a handle that is meaningful only within this type info,
    // so it takes two calls to reach the interface's own description and compare its GUID.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    ASSERT_EQ(info->GetRefTypeInfo(ref, &implemented), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(implemented->GetTypeAttr(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type->guid, *c.defaultInterface)) << GuidText(type->guid);
    implemented->ReleaseTypeAttr(type);
    implemented->Release();
    info->Release();
  }
  lib->Release();
}

// The enumerations' values in the library are the header's.
TEST_P(TypeLibResource, EnumerationValuesMatchTheHeader) {
  WCHAR path[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(module_, path, MAX_PATH), 0u);
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLibEx(path, REGKIND_NONE, &lib), S_OK);
  // Pairs are kept in the order the library lists them and compared as a whole, so a changed order
  // of enumerations or of their values fails just as a changed number does.
  std::vector<std::pair<std::string, LONG>> values;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    // Interfaces, classes and typedefs are passed over; only the enumerations hold the constants
    // wanted here.
    if (lib->GetTypeInfoType(i, &kind) != S_OK || kind != TKIND_ENUM) continue;
    ITypeInfo* info = nullptr;
    ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    TYPEATTR* type = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
    for (UINT v = 0; v < type->cVars; ++v) {
      VARDESC* var = nullptr;
      ASSERT_EQ(info->GetVarDesc(v, &var), S_OK);
      BSTR name = nullptr;
      info->GetDocumentation(var->memid, &name, nullptr, nullptr, nullptr);
      char text[64] = {};
      WideCharToMultiByte(CP_UTF8, 0, name, -1, text, sizeof text, nullptr, nullptr);
      // An enumeration's members are constants, so each description points to a VARIANT with the
      // value, read here as a 32-bit integer. It is copied before ReleaseVarDesc, which ends the
      // description's life.
      values.emplace_back(text, V_I4(var->lpvarValue));
      SysFreeString(name);
      info->ReleaseVarDesc(var);
    }
    info->ReleaseTypeAttr(type);
    info->Release();
  }
  lib->Release();
  const std::vector<std::pair<std::string, LONG>> expected = {
      {"DSE_SCALAR", DSE_SCALAR},
      {"DSE_COMPOSITE", DSE_COMPOSITE},
      {"DSE_COLLECTION", DSE_COLLECTION},
      {"DSE_ELEMENT_NO_ERROR", DSE_ELEMENT_NO_ERROR},
      {"DSE_ELEMENT_OP_IN_PROGRESS", DSE_ELEMENT_OP_IN_PROGRESS},
      {"DSE_ELEMENT_OPTIMEOUT", DSE_ELEMENT_OPTIMEOUT},
      {"DSE_ELEMENT_OP_GEN_ERROR", DSE_ELEMENT_OP_GEN_ERROR},
      {"DSE_ELEMENT_OP_TRANSPORT_ERROR", DSE_ELEMENT_OP_TRANSPORT_ERROR},
  };
  EXPECT_EQ(values, expected);
}
#endif  // _WIN32

// Runs each TypeLibResource test once for each module path; the fixture gets the path from
// GetParam and loads the module afresh each time.
INSTANTIATE_TEST_SUITE_P(Modules, TypeLibResource,
                         testing::Values(CONTRACT_PROBE_MODULE, PROVIDER_MODULE));

}  // namespace
