// Pdu, one SNMP protocol data unit: its type, request id, error status and
// index, and an ordered list of variable bindings. A request Pdu is built by
// the caller; Snmp::get/get_next/set replace its contents with the agent's
// Response. Copies are deep. Not for concurrent use from two threads.
#pragma once

#include <cstdint>
#include <vector>

#include "snmp_client/vb.h"

namespace snmp_client {

// PDU tags (RFC 1157 4.1, RFC 3416 3).
inline constexpr uint8_t kPduGetRequest = 0xA0;
inline constexpr uint8_t kPduGetNextRequest = 0xA1;
inline constexpr uint8_t kPduResponse = 0xA2;
inline constexpr uint8_t kPduSetRequest = 0xA3;
inline constexpr uint8_t kPduGetBulkRequest = 0xA5;
inline constexpr uint8_t kPduInformRequest = 0xA6;
inline constexpr uint8_t kPduTrapV2 = 0xA7;
inline constexpr uint8_t kPduReport = 0xA8;

// Error status values of a Response (RFC 1157 4.1.1, RFC 3416 3).
inline constexpr int kErrorNoError = 0;
inline constexpr int kErrorTooBig = 1;
inline constexpr int kErrorNoSuchName = 2;
inline constexpr int kErrorBadValue = 3;
inline constexpr int kErrorReadOnly = 4;
inline constexpr int kErrorGenErr = 5;
inline constexpr int kErrorNoAccess = 6;
inline constexpr int kErrorWrongType = 7;
inline constexpr int kErrorWrongLength = 8;
inline constexpr int kErrorWrongEncoding = 9;
inline constexpr int kErrorWrongValue = 10;
inline constexpr int kErrorNoCreation = 11;
inline constexpr int kErrorInconsistentValue = 12;
inline constexpr int kErrorResourceUnavailable = 13;
inline constexpr int kErrorCommitFailed = 14;
inline constexpr int kErrorUndoFailed = 15;
inline constexpr int kErrorAuthorizationError = 16;
inline constexpr int kErrorNotWritable = 17;
inline constexpr int kErrorInconsistentName = 18;

class SNMP_CLIENT_API Pdu {
 public:
  Pdu() = default;

  // Appends a copy of |vb|.
  Pdu& operator+=(const Vb& vb);
  // Copies binding |index| into |vb|; false (|vb| untouched) when there is no
  // such binding.
  bool get_vb(Vb& vb, int index) const;
  // Replaces binding |index| with a copy of |vb|; false when out of range.
  bool set_vb(const Vb& vb, int index);
  int get_vb_count() const { return static_cast<int>(vbs_.size()); }
  // REQUIRES: 0 <= index < get_vb_count().
  const Vb& operator[](int index) const { return vbs_[static_cast<size_t>(index)]; }
  const std::vector<Vb>& vbs() const { return vbs_; }
  std::vector<Vb>& vbs() { return vbs_; }

  int get_error_status() const { return error_status_; }
  int get_error_index() const { return error_index_; }
  void set_error_status(int status) { error_status_ = status; }
  void set_error_index(int index) { error_index_ = index; }

  // The PDU tag (kPduGetRequest, ...); a new Pdu is a GetRequest. The Snmp
  // calls set it themselves.
  uint8_t get_type() const { return type_; }
  void set_type(uint8_t type) { type_ = type; }
  int32_t get_request_id() const { return request_id_; }
  void set_request_id(int32_t id) { request_id_ = id; }

  // No bindings, error status and index 0; type and request id stay.
  void clear();

 private:
  std::vector<Vb> vbs_;
  uint8_t type_ = kPduGetRequest;
  int32_t request_id_ = 0;
  int error_status_ = 0;
  int error_index_ = 0;
};

// The RFC name of an error status ("noSuchName"); "unknown" otherwise.
SNMP_CLIENT_API const char* ErrorStatusName(int errorStatus);

}  // namespace snmp_client
