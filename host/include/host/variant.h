// Variant: owns one VARIANT. It starts VT_EMPTY (VariantInit), frees what it
// holds on destruction (VariantClear), and copies with VariantCopy, so a BSTR
// is duplicated and an interface pointer gains a reference.
//
// Text crosses as UTF-8 on the host side and as a UTF-16 BSTR in the VARIANT;
// an invalid UTF-8 sequence becomes U+FFFD. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/oleauto.h"

namespace host {

class Variant {
 public:
  Variant();
  // VT_I4.
  explicit Variant(int32_t value);
  // VT_BSTR holding the text (VT_EMPTY if the BSTR cannot be allocated, and
  // for a null pointer).
  explicit Variant(std::string_view utf8);
  explicit Variant(const char* utf8);
  // A copy of *value (VariantCopy); VT_EMPTY for null or a failed copy.
  explicit Variant(const VARIANT* value);
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  // The VARIANT itself, still owned by this object: give get() to an [in]
  // VARIANT* parameter and to callees such as get_ElementValue that clear
  // and fill an initialised VARIANT.
  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  // Clears what is held and returns the empty VARIANT, for an [out] parameter.
  VARIANT* put();

  VARTYPE vt() const { return V_VT(&value_); }
  bool empty() const { return vt() == VT_EMPTY; }
  // Frees what is held; VT_EMPTY afterwards.
  void Clear();

  // The value of a VT_I4 (or VT_INT); nothing for any other type.
  std::optional<int32_t> AsInt() const;
  // The text of a VT_BSTR in UTF-8 (a null BSTR is the empty text); nothing
  // for any other type.
  std::optional<std::string> AsText() const;
  // The pointer of a VT_UNKNOWN, not AddRef'ed (valid while this Variant
  // holds it); null for any other type.
  IUnknown* AsUnknown() const;

 private:
  VARIANT value_;
};

// UTF-8 to a new BSTR (null when out of memory; the caller frees it with
// SysFreeString), and a BSTR back to UTF-8 (lone surrogates become U+FFFD).
BSTR Utf8ToBstr(std::string_view utf8);
std::string BstrToUtf8(const OLECHAR* text, size_t length);

}  // namespace host
