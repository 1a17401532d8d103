#include "platform/tls/Certificate.h"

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

std::vector<Certificate> Certificate::fromPem(std::string_view pem) {
  std::vector<Certificate> out;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return out;
  while (true) {
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    int len = i2d_X509(cert.get(), nullptr);
    if (len <= 0) break;
    Bytes der(static_cast<std::size_t>(len));
    unsigned char* p = der.data();
    i2d_X509(cert.get(), &p);
    out.emplace_back(std::move(der));
  }
  return out;
}

std::optional<Certificate::PublicKey> Certificate::publicKey() const {
  const unsigned char* p = der_.data();
  std::unique_ptr<X509, X509Free> cert(d2i_X509(nullptr, &p, static_cast<long>(der_.size())));
  if (!cert) return std::nullopt;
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
