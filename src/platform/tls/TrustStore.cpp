#include "platform/tls/TrustStore.h"

#include "platform/tls/X509_p.h"

#include "platform/deploy/Deployment.h"
#include "platform/tls/Certificate.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wren::tls {

std::shared_ptr<const TrustStore> TrustStore::make(const std::vector<std::string>& anchorPems, bool withSystem) {
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("trust store: out of memory");
  std::shared_ptr<const TrustStore> out(new TrustStore(store));
  if (withSystem) X509_STORE_set_default_paths(store);
  for (const auto& pem : anchorPems) {
    auto certs = Certificate::fromPem(pem);
    if (certs.empty()) throw std::runtime_error("trust store: anchor holds no certificate");
    for (const auto& c : certs) {
      X509* x = toX509(c);
      if (!x) throw std::runtime_error("trust store: unreadable anchor");
      X509_STORE_add_cert(store, x);
      X509_free(x);
    }
  }
  return out;
}

std::shared_ptr<const TrustStore> TrustStore::deployment() {
  static const auto store = [] {
    const Deployment& d = Deployment::compiled();
    std::vector<std::string> pems = d.trustAnchorPems;
    for (const auto& file : d.trustAnchorFiles) {
      std::ifstream in(file, std::ios::binary);
      if (!in) throw std::runtime_error("trust store: cannot read anchor file " + file.string());
      pems.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return make(pems);
  }();
  return store;
}

TrustStore::~TrustStore() { X509_STORE_free(store_); }

}  // namespace wren::tls
