/*
 * Moves certificates between OpenSSL's X509 objects and the plain DER bytes a Certificate holds.
 * PEM text is read one block at a time and stored as DER. A key query parses that DER again on
 * each call, so a Certificate keeps no OpenSSL object.
 */
#include "platform/tls/Certificate.h"

#include "platform/tls/X509_p.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace wren::tls {
namespace {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};

}  // namespace

Certificate fromX509(X509* x) {
  int len = i2d_X509(x, nullptr);
  Bytes der(len > 0 ? static_cast<std::size_t>(len) : 0);
  unsigned char* p = der.data();
  // i2d_X509 moves the pointer past what it wrote, hence the separate p; a failed length query
  // leaves the DER empty.
  if (len > 0) i2d_X509(x, &p);
  return Certificate(std::move(der));
}

X509* toX509(const Certificate& c) {
  const unsigned char* p = c.der().data();
  // The caller owns the result, which is null when the DER does not parse.
  return d2i_X509(nullptr, &p, static_cast<long>(c.der().size()));
}

std::vector<Certificate> Certificate::fromPem(std::string_view pem) {
  std::vector<Certificate> out;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return out;
  while (true) {
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    auto c = fromX509(cert.get());
    if (c.der().empty()) break;
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<Certificate::PublicKey> Certificate::publicKey() const {
  std::unique_ptr<X509, X509Free> cert(toX509(*this));
  if (!cert) return std::nullopt;
  // Borrowed from cert: it must not be freed here and is valid only while cert lives.
  EVP_PKEY* key = X509_get0_pubkey(cert.get());
  if (!key) return std::nullopt;
  PublicKey out;
  out.bits = EVP_PKEY_get_bits(key);
  if (EVP_PKEY_is_a(key, "RSA")) {
    out.type = KeyType::rsa;
  } else if (EVP_PKEY_is_a(key, "EC")) {
    char curve[64] = {};
    std::size_t len = 0;
    if (EVP_PKEY_get_utf8_string_param(key, "group", curve, sizeof curve, &len) == 1) {
      std::string_view name(curve, len);
      // Either spelling of the curve name is accepted; a curve such as secp521r1 leaves the type
      // at other.
      if (name == "prime256v1" || name == "P-256") out.type = KeyType::ecP256;
      else if (name == "secp384r1" || name == "P-384") out.type = KeyType::ecP384;
    }
  }
  int len = i2d_PUBKEY(key, nullptr);
  if (len <= 0) return std::nullopt;
  out.spkiDer.resize(static_cast<std::size_t>(len));
  unsigned char* q = out.spkiDer.data();
  i2d_PUBKEY(key, &q);
  return out;
}

}  // namespace wren::tls
