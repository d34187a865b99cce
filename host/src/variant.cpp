// RAII over VARIANT; see host/variant.h.
#include "host/variant.h"

#include <climits>

#include "platform/codepage.h"

namespace host {
namespace {

// VariantCopy, which the Windows SDK declares with a non-const source it
// does not change.
HRESULT CopyVariant(VARIANT* dest, const VARIANT* source) {
  return VariantCopy(dest, const_cast<VARIANT*>(source));
}

}  // namespace

// The caller owns the result and frees it with SysFreeString, or hands it to a VARIANT. Null means
// failure, never empty text.
BSTR Utf8ToBstr(std::string_view utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text gets its BSTR here.
  if (utf8.empty()) return SysAllocStringLen(nullptr, 0);
  if (utf8.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const int bytes = static_cast<int>(utf8.size());
  // The first call only measures. The two bytes of "é" need 1 unit; no terminator is counted,
  // because the length is explicit, and SysAllocStringLen adds its own.
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, nullptr, 0);
  if (units <= 0) return nullptr;
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (text == nullptr) return nullptr;
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), bytes, text, units) != units) {
    SysFreeString(text);
    return nullptr;
  }
  return text;
}

// Returns an empty string for null, empty and unconvertible text alike.
std::string BstrToUtf8(const OLECHAR* text, size_t length) {
  if (text == nullptr || length == 0 || length > static_cast<size_t>(INT_MAX)) return {};
  const int units = static_cast<int>(length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string result(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, units, result.data(), bytes, nullptr, nullptr);
  return result;
}

Variant::Variant() { VariantInit(&value_); }

Variant::Variant(int32_t value) : Variant() {
  V_VT(&value_) = VT_I4;
  V_I4(&value_) = value;
}

// The type is set only once the text exists, so a failed conversion leaves VT_EMPTY.
Variant::Variant(std::string_view utf8) : Variant() {
  BSTR text = Utf8ToBstr(utf8);
  if (text == nullptr) return;
  V_VT(&value_) = VT_BSTR;
  V_BSTR(&value_) = text;
}

// Null gives VT_EMPTY, whereas "" gives a VT_BSTR of length 0.
Variant::Variant(const char* utf8) : Variant() {
  if (utf8 != nullptr) *this = Variant(std::string_view(utf8));
}

Variant::Variant(const VARIANT* value) : Variant() {
  if (value != nullptr) CopyVariant(&value_, value);
}

Variant::Variant(const Variant& other) : Variant() { CopyVariant(&value_, &other.value_); }

Variant& Variant::operator=(const Variant& other) {
  // VariantCopy clears the destination first and leaves it VT_EMPTY when
  // the copy fails; a self-copy changes nothing.
  CopyVariant(&value_, &other.value_);
  return *this;
}

// Ownership moves with the bits. Resetting the source without clearing it keeps both destructors
// from freeing the same BSTR or interface.
Variant::Variant(Variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  // Without this test a self-move would free the value and then keep it.
  if (this != &other) {
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

Variant::~Variant() { VariantClear(&value_); }

// Clears first, because a callee filling an out parameter overwrites it without freeing.
VARIANT* Variant::put() {
  Clear();
  return &value_;
}

void Variant::Clear() {
  VariantClear(&value_);
  // A type VariantClear does not know stays set; drop it rather than keep
  // a value nothing can free.
  VariantInit(&value_);
}

// Nothing is converted: a VT_I2, or text such as "5", gives nullopt.
std::optional<int32_t> Variant::AsInt() const {
  if (vt() == VT_I4) return V_I4(&value_);
  if (vt() == VT_INT) return V_INT(&value_);
  return std::nullopt;
}

std::optional<std::string> Variant::AsText() const {
  if (vt() != VT_BSTR) return std::nullopt;
  BSTR text = V_BSTR(&value_);
  // SysStringLen gives 0 for a null BSTR, which therefore reads as "", and counts past embedded
  // nulls.
  return BstrToUtf8(text, SysStringLen(text));
}

// Adds no reference: the pointer is good only while this Variant keeps its value.
IUnknown* Variant::AsUnknown() const { return vt() == VT_UNKNOWN ? V_UNKNOWN(&value_) : nullptr; }

}  // namespace host
