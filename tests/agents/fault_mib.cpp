/*
 * Answers SNMP requests out of an ordered map from OID to binding, as the script of a FaultAgent.
 * The handler from Script passes each request to Answer and sends the bytes it fills in; when
 * Answer returns false nothing is sent, and the client sees a timeout. Get looks up the exact OID,
 * while GetNext and GetBulk step through the map with Next.
 */
#include "agents/fault_mib.h"

#include <algorithm>
#include <vector>

#include "snmp_client/pdu.h"
#include "snmp_client/syntax.h"

namespace agents {

using snmp_client::Oid;
using snmp_client::Vb;

void FaultMib::Add(const std::string& oid, int32_t value) {
  Vb vb{Oid(oid)};
  vb.set_value(snmp_client::SnmpInt32(value));
  Add(vb);
}

void FaultMib::Add(const std::string& oid, const std::string& text) {
  Vb vb{Oid(oid)};
  vb.set_value(snmp_client::OctetStr(text.c_str()));
  Add(vb);
}

// Adding an OID a second time replaces its binding.
void FaultMib::Add(const Vb& vb) { objects_[vb.get_oid()] = vb; }

FaultAgent::Script FaultMib::Script() {
  // The handler keeps a pointer to this object and runs on the agent's thread, so the object must
  // outlive the agent. No lock is taken here.
  return [this](const FaultAgent::Request& request, FaultAgent::Replier& replier) {
    FaultAgent::Bytes reply;
    if (Answer(request, &reply)) {
      ++answered_;
      replier.Send(std::move(reply));
    }
  };
}

const Vb* FaultMib::Next(const Oid& oid) const {
  // Finds the first OID strictly after |oid|, which need not exist itself: with 1.3.1 and 1.3.5
  // stored, both 1.3.1 and 1.3.3 lead to 1.3.5.
  auto next = objects_.upper_bound(oid);
  return next != objects_.end() ? &next->second : nullptr;
}

// Compares text, so entries in |silent| must be spelled as to_string writes them.
bool FaultMib::IsSilent(const Oid& oid) const { return silent.count(oid.to_string()) > 0; }

bool FaultMib::Answer(const FaultAgent::Request& request, FaultAgent::Bytes* reply) {
  // Only decoded requests count. With |answers| at 2, the third and later ones get no reply.
  if (!request.decoded || ++seen_ > answers) return false;
  const snmp_client::Pdu& pdu = request.message.pdu;
  const bool v2c = request.message.version == 1;
  if (v2c && v1Only) return false;
  const auto requested = static_cast<size_t>(pdu.get_vb_count());
  if (requested > maxBindings) {
    *reply = FaultAgent::Echo(request, snmp_client::kErrorTooBig, 0);
    return true;
  }
  std::vector<Vb> vbs;
  // An SNMPv1 error names the first binding it is about (RFC 1157 4.1.2).
  auto noSuchName = [&](size_t i) {
    *reply = FaultAgent::Echo(request, snmp_client::kErrorNoSuchName, static_cast<int>(i) + 1);
    return true;
  };
  switch (pdu.get_type()) {
    case snmp_client::kPduGetRequest:
    case snmp_client::kPduGetNextRequest: {
      const bool next = pdu.get_type() == snmp_client::kPduGetNextRequest;
      for (size_t i = 0; i < requested; ++i) {
        const Oid& oid = pdu[static_cast<int>(i)].get_oid();
        auto found = objects_.find(oid);
        const Vb* answer = next ? Next(oid) : found != objects_.end() ? &found->second : nullptr;
        // Tests the OID that would be returned, which for GetNext is the successor. One silent
        // binding suppresses the whole reply.
        if (IsSilent(answer != nullptr ? answer->get_oid() : oid)) return false;
        if (answer != nullptr) {
          vbs.push_back(*answer);
          continue;
        }
        // SNMPv1 has no per-binding exceptions, so the first missing object fails the whole
        // request; v2c marks it and goes on.
        if (!v2c) return noSuchName(i);
        Vb missing{oid};
        missing.set_exception(next ? snmp_client::kSyntaxEndOfMibView
                                   : snmp_client::kSyntaxNoSuchObject);
        vbs.push_back(missing);
      }
      break;
    }
    case snmp_client::kPduGetBulkRequest: {
      if (!v2c) return false;
      // A GetBulk carries non-repeaters and max-repetitions in the error-status and error-index
      // fields. Negative values count as 0.
      const size_t fixed =
          std::min(requested, static_cast<size_t>(std::max(0, pdu.get_error_status())));
      const auto rounds = static_cast<size_t>(std::max(0, pdu.get_error_index()));
      std::vector<Oid> at;
      for (size_t i = 0; i < requested; ++i) at.push_back(pdu[static_cast<int>(i)].get_oid());
      // RFC 3416 4.2.3: the non-repeaters once, then the repeaters round by round.
      auto step = [&](size_t i) {
        const Vb* next = Next(at[i]);
        if (next == nullptr) {
          Vb end{at[i]};
          end.set_exception(snmp_client::kSyntaxEndOfMibView);
          vbs.push_back(end);
          return true;
        }
        if (IsSilent(next->get_oid())) return false;
        vbs.push_back(*next);
        // The next round continues from here. At the end of the map at[i] stays put, so each
        // further round adds another endOfMibView.
        at[i] = next->get_oid();
        return true;
      };
      for (size_t i = 0; i < fixed; ++i) {
        if (!step(i)) return false;
      }
      // Three bindings with one non-repeater and two rounds give up to 1 + 2 * 2 = 5 bindings.
      for (size_t round = 0; round < rounds && fixed < requested; ++round) {
        for (size_t i = fixed; i < requested; ++i) {
          if (!step(i)) return false;
        }
      }
      // Checked again because rounds multiply the bindings: two repeaters over ten rounds make 20.
      if (vbs.size() > maxBindings) {
        *reply = FaultAgent::Echo(request, snmp_client::kErrorTooBig, 0);
        return true;
      }
      break;
    }
    default: return false;
  }
  *reply = FaultAgent::Respond(request, vbs);
  return true;
}

}  // namespace agents
