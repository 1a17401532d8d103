// The system's anchors: read one at a time from a hashed folder (nothing parsed before a chain needs
// it), else OpenSSL's default bundle.
#include <gtest/gtest.h>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/tls/Certificate.h"
#include "platform/tls/TrustStore.h"
#include "platform/tls/X509_p.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace wren::tls {
namespace {

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// Takes only the first certificate of the text and owns the result. Text without a certificate
// gives null, which callers must check before use.
X509Ptr parse(const std::string& pem) {
  const auto certs = Certificate::fromPem(pem);
  return X509Ptr(certs.empty() ? nullptr : toX509(certs.front()), X509_free);
}

// sk_X509_free can be a macro, so this wrapper supplies a real function for a deleter. It frees
// the stack alone; the certificates pushed on it stay with their owners.
void freeStack(STACK_OF(X509)* stack) { sk_X509_free(stack); }

// Whether `leaf` (with `intermediate` as the untrusted chain) verifies against the store.
bool verifies(X509_STORE* store, X509* leaf, X509* intermediate) {
  std::unique_ptr<STACK_OF(X509), decltype(&freeStack)> chain(sk_X509_new_null(), freeStack);
  if (intermediate) sk_X509_push(chain.get(), intermediate);
  // Declared after the chain so that it is destroyed first: the context only borrows the store,
  // the leaf and the chain.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  X509_STORE_CTX_init(ctx.get(), store, leaf, chain.get());
  // The result can be negative on an internal error as well as 0 for a failed check, so only 1
  // counts as verified.
  return X509_verify_cert(ctx.get()) == 1;
}

std::string hashedName(X509* cert) {
  char name[16];
  // OpenSSL looks up a hashed folder by the subject hash in eight hex digits, then a dot and a
  // counter that starts at 0. That makes 10 characters and the terminator, which fit in 16.
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  return name;
}

// SSL_CERT_FILE and SSL_CERT_DIR unset for the scope (they send the store to OpenSSL's defaults).
class WithoutCertEnvironment {
 public:
  WithoutCertEnvironment() {
    for (const char* name : {X509_get_default_cert_file_env(), X509_get_default_cert_dir_env()}) {
      // The value is copied before the variable is removed, as the pointer from getenv need not
      // stay valid. A variable that was not set is not recorded, so the destructor leaves it
      // unset.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~WithoutCertEnvironment() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(TrustStore, AHashedFolderIsReadAsAChainNeedsItAndAFolderWithoutHashedNamesIsNotUsed) {
  WithoutCertEnvironment unset;
  const auto& chain = test::testChain(test::KeyKind::p256);
  auto root = parse(chain.rootPem);
  auto intermediate = parse(chain.intermediatePem);
  auto leaf = parse(chain.leafPem);
  ASSERT_TRUE(root && intermediate && leaf);

  struct Case {
    const char* what;
    bool hashed;
    bool verifies;
  };
  // Both folders hold the same root and differ only in its file name, so the name alone decides
  // whether the chain verifies.
  for (const Case c : {Case{"hashed", true, true}, Case{"bundle only", false, false}}) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_TRUE(fs::writeFileAtomically(dir.path() / (c.hashed ? hashedName(root.get()) : std::string("anchors.pem")),
                                        chain.rootPem));
    StorePtr store(X509_STORE_new(), X509_STORE_free);
    TrustStore::addSystemAnchors(store.get(), dir.path());
    if (c.hashed) {
      EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 0) << "nothing read up front";
    }
    EXPECT_EQ(verifies(store.get(), leaf.get(), intermediate.get()), c.verifies);
    if (c.hashed) {
      // The leaf and intermediate are passed in by the caller and do not enter the store, so one
      // lookup adds one object. The other case has no count, since a fallback bundle may hold any
      // number.
      EXPECT_EQ(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get())), 1) << "the one anchor it needed";
    }
  }
}

TEST(TrustStore, TheSystemsAnchorsVerifyAsTheWholeBundleDoes) {
  // Every anchor of the system's bundle, checked as its own chain, against the folder read as
  // needed and against the bundle parsed whole: the same answer each time.
  WithoutCertEnvironment unset;
  const auto bundle = fs::readFile(X509_get_default_cert_file());
  if (!bundle) GTEST_SKIP() << "no system bundle at " << X509_get_default_cert_file();
  StorePtr asNeeded(X509_STORE_new(), X509_STORE_free);
  TrustStore::addSystemAnchors(asNeeded.get(), X509_get_default_cert_dir());
  // Objects present before any verification mean the bundle was parsed at once, which leaves
  // nothing to compare.
  if (sk_X509_OBJECT_num(X509_STORE_get0_objects(asNeeded.get())) != 0)
    GTEST_SKIP() << "the system keeps no hashed folder: the bundle is read whole";
  StorePtr whole(X509_STORE_new(), X509_STORE_free);
  X509_STORE_set_default_paths(whole.get());
  int trusted = 0;
  for (const auto& cert : Certificate::fromPem(*bundle)) {
    X509Ptr anchor(toX509(cert), X509_free);
    ASSERT_TRUE(anchor);
    // An anchor in the bundle may itself fail, for instance once expired, so the expected answer
    // comes from the whole bundle and is not assumed to be true.
    const bool expected = verifies(whole.get(), anchor.get(), nullptr);
    EXPECT_EQ(verifies(asNeeded.get(), anchor.get(), nullptr), expected) << hashedName(anchor.get());
    trusted += expected ? 1 : 0;
  }
  // Without this, a bundle with no usable anchor would pass, as both stores would agree on
  // rejecting everything.
  EXPECT_GT(trusted, 0);
}

}  // namespace
}  // namespace wren::tls
