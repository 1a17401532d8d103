/*
 * Makes a self-signed P-256 certificate for a DNS name and returns it with its private key as PEM
 * text. Nothing is cached, so each call generates a new key. The OpenSSL objects have owners that
 * free them when a step throws.
 */
#include "support/TestCerts.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace wren::test {
namespace {

// The free function is a template argument, so a unique_ptr using this needs no function pointer
// stored or passed in.
template <auto F>
struct Deleter {
  template <class T>
  void operator()(T* p) const { F(p); }
};

// Copies the bytes out, because they belong to the BIO.
std::string pemOf(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

// The certificate is passed as both issuer and subject, since it signs itself.
void addExt(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>> ext(
      X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext || !X509_add_ext(cert, ext.get(), -1)) throw std::runtime_error("X509 extension");
}

}  // namespace

SelfSigned makeSelfSigned(const std::string& dnsName) {
  std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("EC key generation failed");
  std::unique_ptr<X509, Deleter<X509_free>> cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400L * 30);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(dnsName.c_str()), -1, -1, 0);
  // Issuer and subject names must match for a self-signed certificate.
  X509_set_issuer_name(cert.get(), name);
  // CA:TRUE lets the certificate serve as its own trust anchor.
  addExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExt(cert.get(), NID_subject_alt_name, "DNS:" + dnsName + ",IP:127.0.0.1");
  // Signed last, with the key whose public half it carries.
  if (!X509_sign(cert.get(), key.get(), EVP_sha256())) throw std::runtime_error("X509_sign failed");

  SelfSigned out;
  std::unique_ptr<BIO, Deleter<BIO_free>> cbio(BIO_new(BIO_s_mem())), kbio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(cbio.get(), cert.get());
  PEM_write_bio_PrivateKey(kbio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.certPem = pemOf(cbio.get());
  out.keyPem = pemOf(kbio.get());
  return out;
}

}  // namespace wren::test
