/*
 * Makes and converts X25519 keys as base64 text; publicKey reads back what newPrivateKey writes.
 */
#include "app/model/TunnelKeys.h"

#include "platform/bytes/Bytes.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/random/Random.h"

namespace wren::TunnelKeys {

std::string newPrivateKey(Random& random) {
  Bytes key = random.bytes(X25519PrivateKey::keySize);
  key[0] &= 0xF8;
  // Clears bit 255 and sets bit 254, so a random 0xFF becomes 0x7F and 0x00 becomes 0x40.
  key[31] = static_cast<std::uint8_t>((key[31] & 0x3F) | 0x40);
  return base64::encode(key);
}

std::string publicKey(std::string_view privateKey) {
  auto raw = base64::decode(privateKey);
  if (!raw || raw->size() != X25519PrivateKey::keySize) return {};
  return base64::encode(X25519PrivateKey::fromRaw(*raw).publicKey());
}

}  // namespace wren::TunnelKeys
