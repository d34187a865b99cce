// The text of an agent's address, read without the resolver: the one grammar
// that GenAddress, the provider's device address and every program that
// checks an address before handing it on share. It says what a host is (an
// IPv4 literal, an IPv6 literal, a name for the resolver) or why it is none:
//
//   - text of digits and dots only is an IPv4 address, and must be four
//     numbers of 0 to 255 written without leading zeros ("1.2.3", "01.2.3.4"
//     and "300.1.1.1" are refused, never handed to a resolver that would
//     read them as something else);
//   - text with a colon is an IPv6 literal, with an optional "%zone";
//   - anything else is a host name: labels of letters, digits, '-' and '_'
//     joined by single dots, with an optional final dot, not beginning with
//     '-'; whether it resolves is learnt only when it is looked up;
//   - a URL ("http://..."), a blank or a control character is no address.
//
// The address forms are "host", "host:port", "host/port", "[v6]",
// "[v6]:port", "[v6]/port", a bare IPv6 literal and "v6/port". A program
// adds its own policy on top (whether a port or brackets are wanted) from
// what AddressText reports.
//
// Compiled into the SNMP client library and into each program that links
// snmp_client_address_text, which does not load the library. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snmp_client {

inline constexpr uint16_t kDefaultSnmpPort = 161;

enum class HostKind { kIpv4, kIpv6, kName };

struct AddressText {
  std::string host;  // without brackets
  HostKind kind = HostKind::kName;
  uint16_t port = kDefaultSnmpPort;
  char portMark = 0;  // ':' or '/' before a port given, 0 when none was
  bool bracketed = false;
};

// Why a text is no address, for a program that words its own message (one
// that must not repeat what it was sent, say).
enum class AddressFault {
  kNone,
  kEmpty,           // no text, or no host before the port
  kUrl,             // "scheme://..."
  kBlankOrControl,  // a blank or a control character
  kNoClosingBracket,
  kAfterBracket,  // text after "]" that is no ":PORT" or "/PORT"
  kNotIpv4,       // digits and dots, but not four numbers of 0 to 255
  kNotIpv6,       // a colon, but no IPv6 literal (also in brackets)
  kLeadingHyphen,
  kNotHostName,
  kBadPort,
};

// Says what host (no port, no brackets) is. False with a one-line reason in
// *why that quotes the host, and the fault in *fault when it is not null.
bool ReadHost(std::string_view host, HostKind* kind, std::string* why,
              AddressFault* fault = nullptr);

// Reads text in one of the address forms into *address. False with a
// one-line reason in *why that quotes the bad part (the host, the port, a
// missing bracket; a control character as \xNN), and the fault in *fault
// when it is not null; *address is then unspecified.
bool ReadAddressText(std::string_view text, AddressText* address, std::string* why,
                     AddressFault* fault = nullptr);

}  // namespace snmp_client
