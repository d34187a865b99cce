/*
 * Translates the keywords of map-file columns into codes and back, and holds the longer operations
 * of a definition. SyntaxCode, AccessCode and KindCode each search their own constant table
 * through LookupKeyword and replace a miss with that column's default. Copy and OidText both deal
 * with the scratch buffer, which belongs to one definition and is not carried into a copy.
 */
#include "schema/element_definition.h"

#include "platform/no_throw_call.h"

namespace orvalink {
namespace {

// Row order matters where a code occurs twice: KeywordText returns the first match, so code 2
// gives "integer", while LookupKeyword accepts "integer32" as well.
constexpr Keyword kSyntaxKeywords[] = {
    {"integer", kMapSyntaxInteger},
    {"integer32", kMapSyntaxInteger},
    {"bits", kMapSyntaxBits},
    {"string", kMapSyntaxOctetString},
    {"oid", kMapSyntaxObjectId},
    {"IpAddress", kMapSyntaxIpAddress},
    {"counter32", kMapSyntaxCounter32},
    {"counter", kMapSyntaxCounter32},
    {"gauge32", kMapSyntaxGauge32},
    {"gauge", kMapSyntaxGauge32},
    {"timeticks", kMapSyntaxTimeTicks},
    {"opaque", kMapSyntaxOpaque},
    {"counter64", kMapSyntaxCounter64},
    {"unsigned32", kMapSyntaxUnsigned32},
    {"DateAndTime", kMapSyntaxDateAndTime},
    {"octets", kMapSyntaxOctets},
};

constexpr Keyword kAccessKeywords[] = {
    {"read-only", kAccessReadOnly},
    {"read-write", kAccessReadWrite},
    {"read-create", kAccessReadCreate},
    {"not-accessible", kAccessNotAccessible},
};

constexpr Keyword kKindKeywords[] = {
    {"dynamic", kKindDynamic}, {"static", kKindStatic}, {"fixed", kKindFixed},
    {"table", kKindTable},     {"row", kKindRow},       {"root-OID", kKindRootOid},
};

// Changes only A to Z, so matching does not depend on the locale and other bytes must be equal.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal lengths rule out prefix matches and keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const Keyword> SyntaxKeywords() { return kSyntaxKeywords; }
std::span<const Keyword> AccessKeywords() { return kAccessKeywords; }
std::span<const Keyword> KindKeywords() { return kKindKeywords; }

std::optional<int32_t> LookupKeyword(std::span<const Keyword> table,
                                     std::string_view text) noexcept {
  for (const Keyword& keyword : table) {
    if (EqualsIgnoringCase(keyword.text, text)) return keyword.code;
  }
  return std::nullopt;
}

std::string_view KeywordText(std::span<const Keyword> table, int32_t code) noexcept {
  for (const Keyword& keyword : table) {
    if (keyword.code == code) return keyword.text;
  }
  return {};
}

int32_t SyntaxCode(std::string_view text) noexcept {
  // "Counter" gives 65 through the second spelling; an unlisted word gives -1.
  return LookupKeyword(kSyntaxKeywords, text).value_or(kMapSyntaxNone);
}
int32_t AccessCode(std::string_view text) noexcept {
  // An unlisted word gives 3, for which IsAccessible is false.
  return LookupKeyword(kAccessKeywords, text).value_or(kAccessNotAccessible);
}
int32_t KindCode(std::string_view text) noexcept {
  return LookupKeyword(kKindKeywords, text).value_or(kKindRow);
}

std::unique_ptr<ElementDefinition> ElementDefinition::Copy() const noexcept {
  std::unique_ptr<ElementDefinition> copy;
  // Copying the strings can throw; the wrapper turns that into a null result, as this noexcept
  // method needs.
  if (!NoThrowCall([&] { copy = std::make_unique<ElementDefinition>(*this); })) return nullptr;
  copy->oidTextBuffer[0] = '\0';
  return copy;
}

const char* ElementDefinition::OidText(const OidArray& oid) const noexcept {
  // Each call overwrites the same buffer, so two results used in one expression would both show
  // the later text.
  FormatOidText(oid, oidTextBuffer, sizeof oidTextBuffer);
  return oidTextBuffer;
}

// An empty oid counts as success without an append. A repeated call adds another 0, since nothing
// here checks for one.
bool ElementDefinition::AppendInstanceZero() noexcept { return oid.empty() || oid.Append(0); }

int ElementDefinition::IndexCount() const {
  // Entries after a gap are not counted: {3, -1, 7, -1} gives 1. The bound is tested first, so
  // four set entries end the loop without a read past the array.
  int n = 0;
  while (n < 4 && indexEntries[n] != -1) ++n;
  return n;
}

}  // namespace orvalink
