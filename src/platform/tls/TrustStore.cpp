#include "platform/tls/TrustStore.h"

#include "platform/tls/X509_p.h"

#include "platform/deploy/Deployment.h"
#include "platform/tls/Certificate.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wren::tls {

namespace {

// Whether the folder holds certificates under their subject-hash names ("5ad8a5d6.0"), the form a
// lookup by issuer reads one file at a time.
bool hasHashedNames(const std::filesystem::path& folder) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= 10 && name[8] == '.' &&
        name.find_first_not_of("0123456789abcdef") == 8)
      return true;
  }
  return false;
}

}  // namespace

void TrustStore::addSystemAnchors(X509_STORE* store, const std::filesystem::path& hashedFolder) {
  // Where the system keeps a hashed folder, anchors are read from it as a chain needs them: a
  // handful for the servers this client meets, instead of parsing the whole bundle (some 140
  // certificates, about a megabyte once parsed) on the first connection. Where it keeps only a
  // bundle, or the user named a file or folder (SSL_CERT_FILE, SSL_CERT_DIR), OpenSSL's defaults
  // hold.
  const bool named = std::getenv(X509_get_default_cert_file_env()) || std::getenv(X509_get_default_cert_dir_env());
  if (!named && hasHashedNames(hashedFolder) && X509_STORE_load_path(store, hashedFolder.c_str()) == 1) return;
  X509_STORE_set_default_paths(store);
}

std::shared_ptr<const TrustStore> TrustStore::make(const std::vector<std::string>& anchorPems, bool withSystem) {
  X509_STORE* store = X509_STORE_new();
  if (!store) throw std::runtime_error("trust store: out of memory");
  std::shared_ptr<const TrustStore> out(new TrustStore(store));
  if (withSystem) addSystemAnchors(store, X509_get_default_cert_dir());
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
