#pragma once
// The anchors a TLS client trusts: the system's certificate store plus extra anchors of our own
// (the deployment's, or a test's). Verification is never switched off; extra anchors only add.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_store_st X509_STORE;

namespace wren::tls {

class TrustStore {
 public:
  /// The system's default store (unless `withSystem` is false) plus the certificates in each PEM
  /// text. Throws std::runtime_error when an anchor text holds no certificate.
  static std::shared_ptr<const TrustStore> make(const std::vector<std::string>& anchorPems, bool withSystem = true);
  /// The system's store plus the deployment's anchors, made once.
  static std::shared_ptr<const TrustStore> deployment();

  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  /// Adds the system's anchors to `store`: read one at a time from `hashedFolder` (the system's
  /// hashed certificate folder) when it holds hashed names and no SSL_CERT_FILE or SSL_CERT_DIR is
  /// set, else OpenSSL's default file and folder.
  static void addSystemAnchors(X509_STORE* store, const std::filesystem::path& hashedFolder);

  /// The OpenSSL store; callers that keep it take their own reference (X509_STORE_up_ref).
  X509_STORE* native() const { return store_; }

 private:
  explicit TrustStore(X509_STORE* store) : store_(store) {}
  X509_STORE* store_;
};

}  // namespace wren::tls
