#pragma once
#include <string>

namespace wren::test {

/// A self-signed P-256 certificate and its key, made in memory for a loopback TLS host.
struct SelfSigned {
  std::string certPem;
  std::string keyPem;
};

/// Makes a certificate for `dnsName` (also carried as subjectAltName, with IP 127.0.0.1).
SelfSigned makeSelfSigned(const std::string& dnsName);

}  // namespace wren::test
