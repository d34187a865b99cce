// CTarget, where and how a request goes: the agent's address, the read and
// write communities, the wait per try in hundredths of a second, the number
// of resends and the protocol version; for SNMPv3 the user's security
// (usm.h) in place of the communities. A plain value, cheap to build for
// each request. There is no built-in community: an unset one is empty.
#pragma once

#include "snmp_client/address.h"
#include "snmp_client/octet_str.h"
#include "snmp_client/usm.h"

namespace snmp_client {

// The version field of the message (RFC 1157 4, RFC 1901 3, RFC 3412 6).
enum SnmpVersion : int {
  version1 = 0,
  version2c = 1,
  version3 = 3,
};

class SNMP_CLIENT_API CTarget {
 public:
  static constexpr unsigned long kDefaultTimeout = 100;  // one second
  static constexpr int kDefaultRetry = 1;

  CTarget() = default;
  explicit CTarget(const GenAddress& address) : address_(address) {}
  CTarget(const GenAddress& address, const OctetStr& readCommunity, const OctetStr& writeCommunity)
      : address_(address), read_community_(readCommunity), write_community_(writeCommunity) {}

  // A target is valid when its address is.
  bool valid() const { return address_.valid(); }

  void set_address(const GenAddress& address) { address_ = address; }
  const GenAddress& get_address() const { return address_; }
  void get_address(GenAddress& address) const { address = address_; }

  // The community of get and get-next requests.
  void set_readcommunity(const OctetStr& community) { read_community_ = community; }
  const OctetStr& get_readcommunity() const { return read_community_; }
  // The community of set requests.
  void set_writecommunity(const OctetStr& community) { write_community_ = community; }
  const OctetStr& get_writecommunity() const { return write_community_; }

  // Hundredths of a second to wait for each try.
  void set_timeout(unsigned long hundredths) { timeout_ = hundredths; }
  unsigned long get_timeout() const { return timeout_; }
  // Resends after the first try; negative counts as 0.
  void set_retry(int retries) { retry_ = retries < 0 ? 0 : retries; }
  int get_retry() const { return retry_; }

  void set_version(SnmpVersion version) { version_ = version; }
  SnmpVersion get_version() const { return version_; }

  // Who speaks and how when the version is version3; unused otherwise.
  void set_security(const UsmSecurity& security) { security_ = security; }
  const UsmSecurity& get_security() const { return security_; }

 private:
  GenAddress address_;
  OctetStr read_community_;
  OctetStr write_community_;
  unsigned long timeout_ = kDefaultTimeout;
  int retry_ = kDefaultRetry;
  SnmpVersion version_ = version1;
  UsmSecurity security_;
};

}  // namespace snmp_client
