/*
 * Opens a preshared key that the service wrapped for a one-time ML-KEM pair. `fresh` makes the
 * pair, `request` puts its public half in the call, and `resolve` runs `unwrap` on the profile
 * that comes back. The caller has to keep the same pair from request to answer, since only its
 * private half opens the ciphertext.
 */
#include "core/keys/PqKey.h"

#include <openssl/crypto.h>

#include <array>

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Hkdf.h"
#include "platform/deploy/Deployment.h"

namespace wren {

// `publicKeyBase64` is declared before `privateKey`, so it is initialised first and reads `key`
// before the move; swapping the two members would encode a moved-from key.
PqKey::Pair::Pair(MlKem768::PrivateKey key)
    : publicKeyBase64(base64::encode(key.publicKey())), privateKey(std::move(key)) {}

std::shared_ptr<const PqKey::Pair> PqKey::fresh() {
  try {
    return std::make_shared<const Pair>(MlKem768::PrivateKey::generate());
  } catch (const CryptoError&) {
    return nullptr;
  }
}

JSONValue PqKey::request(const Pair& pair) {
  return JSONValue(JSONValue::Object{{"alg", JSONValue(alg)}, {"pk", JSONValue(pair.publicKeyBase64)}});
}

ApiError PqKey::notAskedError() {
  return ApiError(0, "pq_failed", "The server answered post-quantum but no key was asked for.");
}

ApiError PqKey::openError() { return ApiError(0, "pq_failed", "Could not open the post-quantum key."); }

std::string PqKey::unwrap(const DeviceProfile::PqPsk& answer, std::string_view devicePublicKey, const Pair& pair) {
  const auto ctBytes = base64::decode(answer.ct);
  if (!ctBytes) throw openError();
  const auto saltBytes = base64::decode(answer.salt);
  if (!saltBytes) throw openError();
  auto wrappedBytes = base64::decode(answer.wrapped);
  if (!wrappedBytes) throw openError();
  // The XOR below indexes 32 bytes without a check of its own.
  if (saltBytes->size() != 32 || wrappedBytes->size() != 32) throw openError();

  Bytes secret = pair.privateKey.decapsulate(*ctBytes);  // CryptoError passes through as it is
  // The derivation input is the label followed by the public key text, so another tunnel key
  // yields another pad.
  Bytes info = toBytes(Deployment::compiled().pqPskLabel);
  info.insert(info.end(), devicePublicKey.begin(), devicePublicKey.end());
  Bytes pad = Hkdf::sha256(secret, *saltBytes, info, 32);
  std::array<std::uint8_t, 32> key{};
  // XOR undoes itself: a wrapped byte 0x5a with pad byte 0x0f gives 0x55.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = (*wrappedBytes)[i] ^ pad[i];
  std::string out = base64::encode(key);
  OPENSSL_cleanse(secret.data(), secret.size());
  OPENSSL_cleanse(pad.data(), pad.size());
  OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(wrappedBytes->data(), wrappedBytes->size());
  return out;
}

DeviceProfile PqKey::resolve(const DeviceProfile& profile, std::string_view devicePublicKey, const Pair* pair) {
  if (!profile.pqPsk) return profile;
  if (!pair) throw notAskedError();
  DeviceProfile out = profile;
  out.presharedKey = unwrap(*profile.pqPsk, devicePublicKey, *pair);
  out.pqPsk.reset();
  return out;
}

}  // namespace wren
