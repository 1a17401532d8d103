#pragma once
// OpenSSL client settings shared by every TLS connection we open (relay, edge, URL session,
// WebSocket): TLS 1.2 or later, the peer always verified, and a per-connection trust hook that
// sees the chain and decides. Free of Asio so logic files may include it; the I/O files hand the
// native handles to their streams.

#include "platform/tls/ServerTrust.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace wren::tls {

class TrustStore;

/// Decides whether a handshake may go on. Runs on the thread doing the handshake, inside it.
using TrustHook = std::function<bool(const ServerTrust&)>;

/// A new client context that verifies every peer against `store`. `alpn` names the application
/// protocols offered, in order (empty offers none). The caller owns the result (SSL_CTX_free).
SSL_CTX* newClientContext(std::shared_ptr<const TrustStore> store, const std::vector<std::string>& alpn);

/// Prepares one connection: the server name it sends (SNI) and checks, and the hook that judges
/// the peer. Without a hook, path validation for `serverName` alone decides. The hook is copied.
void prepareConnection(SSL* ssl, const std::string& serverName, TrustHook hook = {});

/// Whether the hook (or the default check) refused the peer of this connection.
bool refusedByHook(SSL* ssl);

}  // namespace wren::tls
