/*
 * Builds test certificate chains with OpenSSL and hands out references to cached copies. A request
 * looks in this process's map, then in a per-day folder shared between test processes, and only
 * then makes keys and certificates; the authority that signs a leaf is found by the same three
 * steps. A mutex guards the maps, and file locks guard the shared folder, taken in the order
 * mutex, chain, authority. A file named "complete", written last, marks a folder as ready to read.
 */
#include "support/TestCa.h"

#include "support/TempDir.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <future>
#include <sstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace wren::test {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Also run through std::async, so it must not touch the cache. A failure there throws in the other
// thread and reaches the caller at get().
Key makeKey(KeyKind kind) {
  EVP_PKEY* k = nullptr;
  switch (kind) {
    case KeyKind::rsa2048: k = EVP_RSA_gen(2048); break;
    case KeyKind::rsa3072: k = EVP_RSA_gen(3072); break;
    case KeyKind::rsa4096: k = EVP_RSA_gen(4096); break;
    case KeyKind::p256: k = EVP_EC_gen("P-256"); break;
    case KeyKind::p384: k = EVP_EC_gen("P-384"); break;
  }
  if (!k) throw std::runtime_error("key generation failed");
  return Key(k);
}

// The context names the certificate and its issuer, which values such as "hash" are worked out
// from. X509_add_ext stores a copy, so ext is still owned here and has to be freed.
void addExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext || !X509_add_ext(cert, ext, -1)) throw std::runtime_error("X509 extension");
  X509_EXTENSION_free(ext);
}

// Null issuer and issuerKey make a self-signed root. notBefore and notAfter are seconds relative
// to now, negative for the past. san is used only for a leaf.
Cert makeCert(const std::string& cn, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool ca,
              const std::string& san, long notBefore, long notAfter) {
  Cert cert(X509_new());
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the serial fits in eight DER bytes without a leading zero byte.
  serial[0] &= 0x7f;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : cert.get();
  if (ca) {
    addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
    addExt(cert.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(cert.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
    addExt(cert.get(), iss, NID_ext_key_usage, "serverAuth");
    addExt(cert.get(), iss, NID_subject_alt_name, san);
  }
  // "hash" is computed from the subject's public key, so the key has to be set before this.
  addExt(cert.get(), iss, NID_subject_key_identifier, "hash");
  // The signature covers all the fields above, so signing comes last.
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("X509_sign");
  return cert;
}

// The data pointer refers to the BIO's own buffer, which has no terminating zero to rely on. The
// text is therefore copied by length before the BIO is freed.
std::string pem(X509* c) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(b.get(), c);
  char* d = nullptr;
  long n = BIO_get_mem_data(b.get(), &d);
  return std::string(d, static_cast<size_t>(n));
}

std::string pem(EVP_PKEY* k) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr);
  char* d = nullptr;
  long n = BIO_get_mem_data(b.get(), &d);
  return std::string(d, static_cast<size_t>(n));
}

std::string readPemFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is closed at the end of its statement, so the text is flushed before the
// rename. The rename stays within one folder and replaces the target in one step, so a
// half-written file does not appear under the final name.
void writeFile(const std::filesystem::path& p, const std::string& text) {
  auto tmp = p;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  std::filesystem::rename(tmp, p);
}

// Text that does not parse, such as that of a missing file, gives null rather than an exception;
// authority() tests for that.
Cert loadCert(const std::string& text) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  return Cert(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
}

Key loadKey(const std::string& text) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  return Key(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr));
}

// Test processes of one run share generated chains through the build tree, one folder per day so
// nothing stale outlives its validity. A lock file per chain and per authority keeps two processes from
// making the same one, and no more: a suite that needs an EC chain never waits while another makes RSA
// keys. The RSA chains are made ahead of the suites by wren_test_pki (a CTest fixture).
std::filesystem::path sharedRoot() {
#ifndef WREN_TEST_CA_CACHE
  // An empty path turns sharing off, and chains then live in this process's own temporary
  // directory.
  return {};
#else
  const char* build = WREN_TEST_CA_CACHE;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The day is taken in UTC, so processes in different time zones agree on the folder.
  gmtime_r(&t, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &tm);
  std::filesystem::path root = std::filesystem::path(build) / day;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return ec ? std::filesystem::path() : root;
#endif
}

// flock waits until the other holder is done, and closing the descriptor releases the lock.
// O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and holding the lock
// on.
struct FileLock {
  int fd = -1;
  explicit FileLock(const std::filesystem::path& p) {
    fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) flock(fd, LOCK_EX);
  }
  ~FileLock() {
    if (fd >= 0) close(fd);
  }
};

struct Authority {
  Key rootKey, interKey;
  Cert root, inter;
};

// Entries are never erased and std::map does not move its nodes, so the references handed out stay
// valid until the process exits.
struct Cache {
  std::mutex lock;
  TempDir dir;
  std::map<KeyKind, Authority> authorities;
  std::map<std::string, TestChain> chains;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The caller holds c.lock. For p256 the shared files are in "p256-authority", beside
// "p256-authority.lock".
Authority& authority(Cache& c, KeyKind kind, const std::filesystem::path& shared) {
  auto it = c.authorities.find(kind);
  if (it != c.authorities.end()) return it->second;
  Authority a;
  auto saved = shared.empty() ? shared : shared / (std::string(keyKindName(kind)) + "-authority");
  std::optional<FileLock> lock;
  // The lock comes before the test for "complete": a process that waited here then finds the
  // finished files instead of making a second authority.
  if (!saved.empty()) lock.emplace(shared / (std::string(keyKindName(kind)) + "-authority.lock"));
  if (!saved.empty() && std::filesystem::exists(saved / "complete")) {
    a.rootKey = loadKey(readPemFile(saved / "root.key"));
    a.root = loadCert(readPemFile(saved / "root.pem"));
    a.interKey = loadKey(readPemFile(saved / "inter.key"));
    a.inter = loadCert(readPemFile(saved / "inter.pem"));
    // All four parts must have parsed; otherwise a whole new set is made below.
    if (a.rootKey && a.root && a.interKey && a.inter) return c.authorities.emplace(kind, std::move(a)).first->second;
  }
  // Both keys at once: an RSA key takes seconds, and on a loaded machine more.
  auto interKey = std::async(std::launch::async, makeKey, kind);
  a.rootKey = makeKey(kind);
  a.interKey = interKey.get();
  a.root = makeCert(std::string("Wren Test Root ") + keyKindName(kind), a.rootKey.get(), nullptr, nullptr, true, {},
                    -86400, 86400L * 365);
  a.inter = makeCert(std::string("Wren Test Intermediate ") + keyKindName(kind), a.interKey.get(), a.root.get(),
                     a.rootKey.get(), true, {}, -86400, 86400L * 365);
  if (!saved.empty()) {
    std::filesystem::create_directories(saved);
    writeFile(saved / "root.key", pem(a.rootKey.get()));
    writeFile(saved / "root.pem", pem(a.root.get()));
    writeFile(saved / "inter.key", pem(a.interKey.get()));
    writeFile(saved / "inter.pem", pem(a.inter.get()));
    writeFile(saved / "complete", "");
  }
  return c.authorities.emplace(kind, std::move(a)).first->second;
}

// The id keeps variants apart, for example "p256-api.wren.test" and "p256-api.wren.test-expired".
const TestChain& chain(KeyKind kind, const std::string& leafName, bool expired) {
  auto& c = cache();
  // Held while keys are made, so a second thread asking for the same chain waits and then finds it
  // in the map.
  std::lock_guard guard(c.lock);
  std::string id = std::string(keyKindName(kind)) + "-" + leafName + (expired ? "-expired" : "");
  auto it = c.chains.find(id);
  if (it != c.chains.end()) return it->second;
  auto shared = sharedRoot();
  std::optional<FileLock> lock;
  if (!shared.empty()) {
    lock.emplace(shared / (id + ".lock"));
    auto dir = shared / id;
    if (std::filesystem::exists(dir / "complete")) {
      TestChain out;
      out.rootPem = readPemFile(dir / "root.pem");
      out.intermediatePem = readPemFile(dir / "inter.pem");
      out.leafPem = readPemFile(dir / "leaf.pem");
      out.leafKeyPem = readPemFile(dir / "key.pem");
      out.dir = dir;
      return c.chains.emplace(id, std::move(out)).first->second;
    }
  }
  // The leaf key is made on another thread while the authority is loaded or made.
  auto leafKeyMade = std::async(std::launch::async, makeKey, kind);
  auto& a = authority(c, kind, shared);
  Key leafKey = leafKeyMade.get();
  // An expired leaf was valid from ten days ago until one day ago, so it fails for its end date
  // and not for its start.
  Cert leaf = makeCert(leafName, leafKey.get(), a.inter.get(), a.interKey.get(), false,
                       "DNS:" + leafName + ",DNS:*." + leafName + ",IP:127.0.0.1",
                       expired ? -86400L * 10 : -3600, expired ? -86400L : 86400L * 30);
  TestChain out;
  out.rootPem = pem(a.root.get());
  out.intermediatePem = pem(a.inter.get());
  out.leafPem = pem(leaf.get());
  out.leafKeyPem = pem(leafKey.get());
  out.dir = (shared.empty() ? c.dir.path() : shared) / id;
  std::filesystem::create_directories(out.dir);
  writeFile(out.dir / "chain.pem", out.chainPem());
  writeFile(out.dir / "key.pem", out.leafKeyPem);
  writeFile(out.dir / "root.pem", out.rootPem);
  writeFile(out.dir / "inter.pem", out.intermediatePem);
  writeFile(out.dir / "leaf.pem", out.leafPem);
  // Written after the other files, since another process trusts the folder once this exists.
  writeFile(out.dir / "complete", "");
  return c.chains.emplace(id, std::move(out)).first->second;
}

}  // namespace

const char* keyKindName(KeyKind kind) {
  switch (kind) {
    case KeyKind::rsa2048: return "rsa2048";
    case KeyKind::rsa3072: return "rsa3072";
    case KeyKind::rsa4096: return "rsa4096";
    case KeyKind::p256: return "p256";
    case KeyKind::p384: return "p384";
  }
  return "?";
}

// The inverse of keyKindName(). A new kind has to be added to this list as well, or its name gives
// nullopt.
std::optional<KeyKind> keyKindNamed(std::string_view name) {
  for (auto kind : {KeyKind::rsa2048, KeyKind::rsa3072, KeyKind::rsa4096, KeyKind::p256, KeyKind::p384}) {
    if (name == keyKindName(kind)) return kind;
  }
  return std::nullopt;
}

const TestChain& testChain(KeyKind kind, const std::string& leafName) { return chain(kind, leafName, false); }
const TestChain& expiredLeafChain(KeyKind kind, const std::string& leafName) { return chain(kind, leafName, true); }

}  // namespace wren::test
