/*
 * Runs OpenSSL path validation over a server's certificates and returns the chain it built. An
 * evaluation checks its inputs, turns the stored DER into X509 objects, sets the purpose and the
 * expected name, then verifies and copies the built chain out as DER. Each early exit leaves a
 * reason in the error fields, which are cleared at the start so that they describe the latest
 * call.
 */
#include "platform/tls/ServerTrust.h"

#include "platform/tls/TrustStore.h"
#include "platform/tls/X509_p.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace wren::tls {
namespace {

struct ChainFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct CtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};

}  // namespace

ServerTrust::ServerTrust(std::vector<Certificate> peerChain, std::shared_ptr<const TrustStore> store,
                         std::string host)
    : peerChain_(std::move(peerChain)), store_(std::move(store)), host_(std::move(host)) {}

std::optional<std::vector<Certificate>> ServerTrust::evaluate(std::string_view hostName) const {
  lastError_.clear();
  lastVerifyError_ = 0;
  if (hostName.empty()) {
    // An empty name would switch the name check off.
    lastError_ = "no host name";
    return std::nullopt;
  }
  if (peerChain_.empty() || !store_) {
    lastError_ = "no certificate";
    return std::nullopt;
  }
  // Declared before ctx so that it is destroyed after it: the context only borrows the leaf and
  // the stack.
  std::unique_ptr<STACK_OF(X509), ChainFree> all(sk_X509_new_null());
  for (const auto& c : peerChain_) {
    X509* x = toX509(c);
    if (!x) {
      lastError_ = "unreadable certificate";
      return std::nullopt;
    }
    sk_X509_push(all.get(), x);
  }
  std::unique_ptr<X509_STORE_CTX, CtxFree> ctx(X509_STORE_CTX_new());
  X509* leaf = sk_X509_value(all.get(), 0);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store_->native(), leaf, all.get()) != 1) {
    lastError_ = "verification set-up failed";
    return std::nullopt;
  }
  X509_STORE_CTX_set_default(ctx.get(), "ssl_server");
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  std::string name(hostName);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
    X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size());
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    lastVerifyError_ = X509_STORE_CTX_get_error(ctx.get());
    lastError_ = X509_verify_cert_error_string(lastVerifyError_);
    return std::nullopt;
  }
  std::vector<Certificate> built;
  // Borrowed from ctx, so the certificates are copied out before ctx is freed.
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i) built.push_back(fromX509(sk_X509_value(chain, i)));
  return built;
}

}  // namespace wren::tls
