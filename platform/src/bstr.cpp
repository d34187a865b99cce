// BSTR: one allocation holding a 4-byte byte length, the text and a zero
// unit. The BSTR points just past the length.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/oleauto.h"

namespace {

constexpr size_t kPrefixSize = sizeof(uint32_t);

uint32_t* PrefixOf(BSTR bstr) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(bstr) - kPrefixSize);
}

// A BSTR of byteLength bytes copied from data (zeros when data is null),
// followed by a zero unit; null when out of memory or too long.
BSTR AllocateBytes(const void* data, UINT byteLength) {
  // The prefix, the text and a zero unit must fit the 32-bit length's world.
  if (byteLength > UINT32_MAX - kPrefixSize - 2 * sizeof(OLECHAR)) return nullptr;
  size_t total = kPrefixSize + byteLength + sizeof(OLECHAR);
  total = (total + 1) & ~size_t{1};  // an odd byte length still ends in a whole zero unit
  auto* block = static_cast<char*>(std::calloc(1, total));
  if (block == nullptr) return nullptr;
  uint32_t length = byteLength;
  std::memcpy(block, &length, kPrefixSize);
  if (data != nullptr && byteLength != 0) std::memcpy(block + kPrefixSize, data, byteLength);
  return reinterpret_cast<BSTR>(block + kPrefixSize);
}

}  // namespace

extern "C" BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  size_t length = 0;
  while (psz[length] != 0) ++length;
  if (length > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(psz, static_cast<UINT>(length * sizeof(OLECHAR)));
}

extern "C" BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  if (ui > UINT32_MAX / sizeof(OLECHAR)) return nullptr;
  return AllocateBytes(strIn, static_cast<UINT>(ui * sizeof(OLECHAR)));
}

extern "C" BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) { return AllocateBytes(psz, len); }

extern "C" void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) std::free(PrefixOf(bstrString));
}

extern "C" UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  uint32_t length;
  std::memcpy(&length, PrefixOf(bstr), kPrefixSize);
  return length;
}

extern "C" UINT SysStringLen(BSTR pbstr) {
  return SysStringByteLen(pbstr) / static_cast<UINT>(sizeof(OLECHAR));
}
