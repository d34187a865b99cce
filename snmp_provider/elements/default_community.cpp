// DefaultCommunity; see default_community.h.
#include "elements/default_community.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "contract/dse_interfaces.h"

namespace orvalink {

namespace {

// Chooses the default community: DefaultCommunity keeps the result of ReadDefaultCommunity in a
// static string, whose buffer the returned pointer refers to.
std::string ReadDefaultCommunity() {
  const char* text = std::getenv(kDefaultCommunityVariable);
  if (text == nullptr || *text == '\0' || std::strlen(text) >= kTextFieldSize) {
    return kBuiltInDefaultCommunity;
  }
  return text;
}

}  // namespace

const char* DefaultCommunity() noexcept {
  try {
    static const std::string community = ReadDefaultCommunity();
    return community.c_str();
  } catch (...) {
    // Reached when building the string throws; the static then stays uninitialised and the next
    // call tries again.
    return kBuiltInDefaultCommunity;
  }
}

}  // namespace orvalink
