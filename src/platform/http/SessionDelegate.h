#pragma once
// The hook a URL session asks when a server challenges it, chiefly for server trust: the session
// hands over the peer's chain and goes on, falls back to its own check, or cancels the request.

#include <string>

namespace wren::tls {
class ServerTrust;
}

namespace wren::http {

struct AuthChallenge {
  enum class Method { serverTrust, clientCertificate, other };
  Method method = Method::serverTrust;
  /// The host of the protection space, as the request named it.
  std::string host;
  /// The server's trust object; only for server-trust challenges, and may be missing.
  const tls::ServerTrust* trust = nullptr;
};

enum class Disposition {
  useCredential,                 ///< accept the server as the trust object stands
  performDefaultHandling,        ///< the session's own check decides
  cancelAuthenticationChallenge  ///< the request fails as cancelled
};

class SessionDelegate {
 public:
  virtual ~SessionDelegate() = default;
  /// Called once per challenge, on the thread doing the handshake; must not block on I/O.
  virtual Disposition didReceive(const AuthChallenge& challenge) = 0;
};

}  // namespace wren::http
