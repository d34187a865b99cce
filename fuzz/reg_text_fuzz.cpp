// libFuzzer target: the registry stand-in's .reg text parser on arbitrary
// bytes, as a user's damaged or hand-edited registry file would hand it.
// Text that parses must format to text that parses to the same tree: the
// formatted form is a fixed point (formatting it again gives it back), so a
// registry written once reads back as it was written.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "reg_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform_registry;
  // A buffer of exactly the input's size, so AddressSanitizer sees any read
  // past the text.
  std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  std::copy(data, data + size, bytes.get());
  std::string_view text(bytes.get(), size);

  RegTree tree;
  std::string error;
  if (!ParseRegText(text, &tree, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  const std::string formatted = FormatRegText(tree);
  RegTree again;
  if (!ParseRegText(formatted, &again, &error)) __builtin_trap();
  if (FormatRegText(again) != formatted) __builtin_trap();
  return 0;
}
