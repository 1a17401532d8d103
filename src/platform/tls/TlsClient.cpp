/*
 * Builds OpenSSL client contexts and puts the peer's acceptance in the hands of a per-connection
 * judge. The context carries the trust store in its ex data; preparing a connection copies that
 * store, the server name and the hook into a Judge attached to the SSL object. During the
 * handshake the verify callback finds the Judge, hands the peer's chain to the hook or the default
 * check, and records a refusal that can be queried afterwards. A connection must therefore be
 * prepared before its handshake starts.
 */
#include "platform/tls/TlsClient.h"

#include "platform/tls/TrustStore.h"
#include "platform/tls/X509_p.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <stdexcept>

namespace wren::tls {
namespace {

// What one connection carries into the verify callback.
struct Judge {
  std::shared_ptr<const TrustStore> store;
  std::string serverName;
  TrustHook hook;
  bool refused = false;
};

int contextIndex() {
  // The static registers the slot once per process. OpenSSL runs the free callback when a context
  // is destroyed, which drops that context's share of the store.
  static const int index = SSL_CTX_get_ex_new_index(
      0, nullptr, nullptr, nullptr,
      [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
        delete static_cast<std::shared_ptr<const TrustStore>*>(ptr);
      });
  return index;
}

int connectionIndex() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr,
                                                [](void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
                                                  delete static_cast<Judge*>(ptr);
                                                });
  return index;
}

// Replaces OpenSSL's own chain check: the hook runs path validation itself (for the name it
// decides) and reads the chain that validation built.
int verifyPeer(X509_STORE_CTX* ctx, void*) {
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(ctx, SSL_get_ex_data_X509_STORE_CTX_idx()));
  Judge* judge = ssl ? static_cast<Judge*>(SSL_get_ex_data(ssl, connectionIndex())) : nullptr;
  // A connection that was never prepared has nobody to judge it, so it is refused.
  if (!judge) {
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  std::vector<Certificate> peer;
  if (X509* leaf = X509_STORE_CTX_get0_cert(ctx)) peer.push_back(fromX509(leaf));
  if (STACK_OF(X509)* rest = X509_STORE_CTX_get0_untrusted(ctx)) {
    for (int i = 0; i < sk_X509_num(rest); ++i) {
      X509* x = sk_X509_value(rest, i);
      // OpenSSL's untrusted list normally starts with the leaf itself; skipping it turns leaf +
      // [leaf, CA] into [leaf, CA].
      if (i == 0 && X509_STORE_CTX_get0_cert(ctx) && X509_cmp(x, X509_STORE_CTX_get0_cert(ctx)) == 0) continue;
      peer.push_back(fromX509(x));
    }
  }
  ServerTrust trust(std::move(peer), judge->store, judge->serverName);
  bool ok = false;
  // An exception must not unwind through OpenSSL's C frames, so a hook that throws counts as a
  // refusal.
  try {
    ok = judge->hook ? judge->hook(trust) : trust.evaluate(judge->serverName).has_value();
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    judge->refused = true;
    X509_STORE_CTX_set_error(ctx, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_OK);
  return 1;
}

}  // namespace

SSL_CTX* newClientContext(std::shared_ptr<const TrustStore> store, const std::vector<std::string>& alpn) {
  if (!store) throw std::invalid_argument("TLS client: no trust store");
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) throw std::runtime_error("TLS client: out of memory");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, verifyPeer, nullptr);
  SSL_CTX_set_ex_data(ctx, contextIndex(), new std::shared_ptr<const TrustStore>(std::move(store)));
  if (!alpn.empty()) {
    std::string wire;
    for (const auto& p : alpn) {
      // ALPN wants each name behind a length byte: "h2" and "http/1.1" become 2, h2, 8, http/1.1,
      // 12 bytes in all.
      wire.push_back(static_cast<char>(p.size()));
      wire += p;
    }
    SSL_CTX_set_alpn_protos(ctx, reinterpret_cast<const unsigned char*>(wire.data()),
                            static_cast<unsigned>(wire.size()));
  }
  return ctx;
}

void prepareConnection(SSL* ssl, const std::string& serverName, TrustHook hook) {
  auto* stored = static_cast<std::shared_ptr<const TrustStore>*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextIndex()));
  if (!stored) throw std::invalid_argument("TLS client: context not made by newClientContext");
  // Built before the old Judge is deleted, so a throw here leaves the earlier one in place.
  // Setting ex data only overwrites the pointer, so a repeated call must free the previous Judge
  // itself.
  auto* judge = new Judge{*stored, serverName, std::move(hook)};
  delete static_cast<Judge*>(SSL_get_ex_data(ssl, connectionIndex()));
  SSL_set_ex_data(ssl, connectionIndex(), judge);
  SSL_set_tlsext_host_name(ssl, serverName.c_str());
}

bool refusedByHook(SSL* ssl) {
  auto* judge = static_cast<Judge*>(SSL_get_ex_data(ssl, connectionIndex()));
  // Also false before the peer has been judged, so it tells a refusal apart from other handshake
  // failures only once the handshake has ended.
  return judge && judge->refused;
}

}  // namespace wren::tls
