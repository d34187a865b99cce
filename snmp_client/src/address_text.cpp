// The address grammar; see snmp_client/address_text.h.
#include "snmp_client/address_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace snmp_client {
namespace {

// Classifies address text by its characters alone and never asks a resolver. ReadAddressText turns
// away empty text, URLs and blanks, splits off a port at a closing bracket, a slash or a lone
// colon, hands the host to ReadHost and reads the port last. ReadHost picks IPv4, IPv6 or name
// from the characters it sees, and a host that fails the test for its kind is not tried as
// another. Refusals go through Refuse, which stores the reason and returns false, and typed text
// enters a reason through Quoted.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The cast matters where char is signed: a byte such as 0xC3 would be negative there and compare
// as less than 0x20.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// In double quotes, a control character as \xNN, so that a message stays
// one line whatever was typed.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (IsControl(c)) {
      // An escape such as \x0A takes four characters and the terminator, so eight bytes are
      // enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool HoldsBlankOrControl(std::string_view text) {
  // A tab needs no test of its own, since it is below 0x20 and counts as a control character.
  return std::any_of(text.begin(), text.end(), [](char c) { return c == ' ' || IsControl(c); });
}

// Four numbers of 0 to 255 joined by dots, each "0" or without a leading
// zero (which some resolvers read as octal).
bool IsIpv4Literal(std::string_view text) {
  int numbers = 0;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    // Without a further dot the count is npos, and substr then takes the rest of the text.
    std::string_view number = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // The limit of three digits keeps the value at 999 or less before the range check. The empty
    // case catches "1..2" and the final dot of "1.2.3.4.".
    if (number.empty() || number.size() > 3 || (number.size() > 1 && number[0] == '0')) {
      return false;
    }
    unsigned value = 0;
    for (char c : number) {
      if (!IsDigit(c)) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255 || ++numbers > 4) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return numbers == 4;
}

// An IPv6 literal as inet_pton reads it, with an optional "%zone" of
// letters, digits, '-', '_' and '.'.
bool IsIpv6Literal(std::string_view text) {
  // Without a '%' find gives npos, so address is the whole text and the zone check is skipped.
  std::string_view address = text.substr(0, text.find('%'));
  if (address.size() < text.size()) {
    std::string_view zone = text.substr(address.size() + 1);
    if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
          return IsLetterOrDigit(c) || c == '-' || c == '_' || c == '.';
        })) {
      return false;
    }
  }
  // The longest form is six groups of four digits with their colons and a dotted quad: 6 * 5 + 15
  // = 45 characters.
  if (address.empty() || address.size() > 45) return false;
  unsigned char bytes[16];
  // inet_pton wants a terminated string, which a string_view does not promise, hence the copy.
  // Only the verdict is used; the bytes are dropped.
  return inet_pton(AF_INET6, std::string(address).c_str(), bytes) == 1;
}

// Labels of 1 to 63 letters, digits, '-' and '_' (the underscore some
// networks use), joined by single dots, with an optional final dot (the
// name is then absolute); 253 characters at most without it.
bool IsHostName(std::string_view text) {
  // Just one dot is removed: "host.." becomes "host.", which then fails because its last label is
  // empty.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  if (text.empty() || text.size() > 253) return false;
  size_t label = 0;
  for (char c : text) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!IsLetterOrDigit(c) && c != '-' && c != '_') return false;
    if (++label > 63) return false;
  }
  // Zero here means that the text ended in a dot, with no label after it.
  return label > 0;
}

// Writes the reason and the fault of a refusal; false, for the caller to
// return.
bool Refuse(std::string* why, AddressFault* fault, AddressFault what, std::string reason) {
  *why = std::move(reason);
  // The fault is optional, but the reason is written without a check, so callers must pass a valid
  // |why|.
  if (fault != nullptr) *fault = what;
  return false;
}

// Reads 1 to 65535 in at most five digits, so the sum cannot pass 99999. Leading zeros are taken
// ("00161" is 161), signs are not. |port| is written on success only.
bool ReadPort(std::string_view text, uint16_t* port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

// The order of the tests decides the kind: digits and dots alone mean IPv4, a colon means IPv6,
// and what remains must be a name. |kind| is written on success only, and |fault| is left alone on
// success.
bool ReadHost(std::string_view host, HostKind* kind, std::string* why, AddressFault* fault) {
  using enum AddressFault;
  if (host.empty()) return Refuse(why, fault, kEmpty, "no host");
  if (HoldsBlankOrControl(host)) {
    return Refuse(why, fault, kBlankOrControl,
                  Quoted(host) +
                      " is not a host name or an address: it holds a blank or a control character");
  }
  // Only digits and dots: meant as an IPv4 literal, so it must be one.
  if (std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || IsDigit(c); })) {
    if (!IsIpv4Literal(host)) {
      return Refuse(why, fault, kNotIpv4,
                    Quoted(host) +
                        " is not an IPv4 address (four numbers of 0 to 255 without leading zeros, "
                        "as 192.0.2.10)");
    }
    *kind = HostKind::kIpv4;
    return true;
  }
  if (host.find(':') != std::string_view::npos) {
    if (!IsIpv6Literal(host)) {
      return Refuse(why, fault, kNotIpv6, Quoted(host) + " is not an IPv6 address");
    }
    *kind = HostKind::kIpv6;
    return true;
  }
  // IsHostName lets a hyphen stand anywhere, so a leading one has to be caught before it.
  if (host.front() == '-') {
    return Refuse(why, fault, kLeadingHyphen,
                  Quoted(host) + " is not a host name: a name does not begin with '-'");
  }
  if (!IsHostName(host)) {
    return Refuse(why, fault, kNotHostName,
                  Quoted(host) + " is not a host name (letters, digits, '-', '_' and '.')");
  }
  *kind = HostKind::kName;
  return true;
}

// |address| is reset first and filled as parts are read, so after a refusal it may hold some of
// them; use it only when the result is true.
bool ReadAddressText(std::string_view text, AddressText* address, std::string* why,
                     AddressFault* fault) {
  using enum AddressFault;
  *address = AddressText();
  if (text.empty()) return Refuse(why, fault, kEmpty, "the address is empty");
  if (text.find("://") != std::string_view::npos) {
    return Refuse(
        why, fault, kUrl,
        Quoted(text) + ": a URL is not an address (give the host alone, with an optional :PORT)");
  }
  if (HoldsBlankOrControl(text)) {
    return Refuse(why, fault, kBlankOrControl,
                  Quoted(text) +
                      " is not a host name or an address: it holds a blank or a control character");
  }
  std::string_view host = text;
  std::string_view port;
  if (text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) {
      return Refuse(why, fault, kNoClosingBracket,
                    Quoted(text) + " has no ] closing its IPv6 address");
    }
    // In "[::1]:1161" the bracket closes at index 4, so the three characters from index 1 give
    // "::1".
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' && rest[0] != '/') {
        return Refuse(why, fault, kAfterBracket, Quoted(rest) + " after ] is not :PORT");
      }
      address->portMark = rest[0];
      port = rest.substr(1);
    }
    address->bracketed = true;
    // Without this check ReadHost would accept "[printer]" as a plain name.
    if (host.find(':') == std::string_view::npos) {
      return Refuse(why, fault, kNotIpv6, Quoted(host) + " in brackets is not an IPv6 address");
    }
  } else if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    // The slash is looked for before the colon, so that "2001:db8::7/161" keeps its colons in the
    // host.
    host = text.substr(0, slash);
    port = text.substr(slash + 1);
    address->portMark = '/';
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos &&
                                            text.find(':', colon + 1) == std::string_view::npos) {
    // Only a single colon marks a port; text with two or more goes to ReadHost whole, as IPv6.
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    address->portMark = ':';
  }
  if (host.empty())
    return Refuse(why, fault, kEmpty, Quoted(text) + " has no host before its port");
  if (!ReadHost(host, &address->kind, why, fault)) return false;
  address->host = std::string(host);
  if (address->portMark != 0 && !ReadPort(port, &address->port)) {
    return Refuse(
        why, fault, kBadPort,
        "the port " + Quoted(port) + " of " + Quoted(text) + " is not a number from 1 to 65535");
  }
  if (fault != nullptr) *fault = kNone;
  return true;
}

}  // namespace snmp_client
