// Feeds any bytes to the SNMP message decoder. A datagram that decodes must
// survive every reader the provider uses on it, and must encode again and
// decode to the same message (the codec is a mirror).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ber.h"

using namespace snmp_client;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ber::Message message;
  if (ber::DecodeMessage(data, size, message) != ber::Error::kNone) return 0;

  for (const Vb& vb : message.pdu.vbs()) {
    (void)vb.get_printable_oid();
    (void)vb.get_printable_value();
    long number = 0;
    (void)vb.get_value(number);
    char buffer[260];
    (void)vb.get_value(buffer, sizeof buffer);
    Counter32 counter;
    (void)vb.get_value(counter);
    OctetStr octets;
    (void)vb.get_value(octets);
  }

  ber::Bytes again;
  // An OID of fewer than two arcs cannot be written back; that is the only
  // kind of decoded message that may not re-encode.
  if (ber::EncodeMessage(message, again) != ber::Error::kNone) return 0;
  ber::Message twice;
  if (ber::DecodeMessage(again.data(), again.size(), twice) != ber::Error::kNone) std::abort();
  ber::Bytes third;
  if (ber::EncodeMessage(twice, third) != ber::Error::kNone || third != again) std::abort();
  return 0;
}
