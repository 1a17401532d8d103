#pragma once
// What a TLS client knows about its server at the verify step: the chain the peer sent, the anchors
// the client trusts and the name it connected for. Path validation builds the chain that counts;
// pins and other checks read that built chain, never the one the peer sent.

#include "platform/tls/Certificate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren::tls {

class TrustStore;

class ServerTrust {
 public:
  /// `peerChain` leaf first, as sent; `host` the server name of the connection.
  ServerTrust(std::vector<Certificate> peerChain, std::shared_ptr<const TrustStore> store, std::string host);

  const std::string& host() const { return host_; }
  const std::vector<Certificate>& peerChain() const { return peerChain_; }

  /// Path validation as a TLS server named `hostName` (an IP literal is checked as an address):
  /// the chain it built, leaf first and ending at a trusted anchor, or nothing when it fails.
  std::optional<std::vector<Certificate>> evaluate(std::string_view hostName) const;
  /// The reason of the last failed `evaluate`, for logs and errors.
  const std::string& lastError() const { return lastError_; }
  /// The OpenSSL verification code (X509_V_ERR_...) of the last failed `evaluate`; 0 when it
  /// failed before verification or did not fail.
  int lastVerifyError() const { return lastVerifyError_; }

 private:
  std::vector<Certificate> peerChain_;
  std::shared_ptr<const TrustStore> store_;
  std::string host_;
  mutable std::string lastError_;
  mutable int lastVerifyError_ = 0;
};

}  // namespace wren::tls
