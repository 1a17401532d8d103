/*
 * Checks X25519 key agreement against the RFC 7748 vectors, then with fresh key pairs, then with
 * input that must be refused. The fixed vectors pin the exact bytes; the fresh pairs show only
 * that both sides reach the same secret. Wrong sizes and low-order points must end in CryptoError,
 * not in a returned secret.
 */
#include "platform/crypto/X25519PrivateKey.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/crypto/CryptoError.h"

namespace wren {
namespace x25519PrivateKeyTest {
namespace {

Bytes h(std::string_view text) { return hex::decode(text).value(); }

struct Case {
  std::string_view scalar, u, result;
};
// RFC 7748 §5.2 (the two single-step vectors and the first iteration) and §6.1 (Alice with Bob's
// public key).
constexpr Case kRfc7748[] = {
    {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
     "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
     "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
    {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
     "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
     "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    {"0900000000000000000000000000000000000000000000000000000000000000",
     "0900000000000000000000000000000000000000000000000000000000000000",
     "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"},
    {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
     "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
     "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
};

TEST(X25519PrivateKey, MatchesRfc7748) {
  // The vectors also cover the bit masking X25519 requires. The second u ends in 0x93, whose top
  // bit is ignored, so it counts as 0x13; the scalar 9 is used as 8 with bit 254 set.
  for (const Case& c : kRfc7748)
    EXPECT_EQ(hex::encode(X25519PrivateKey::fromRaw(h(c.scalar)).sharedSecret(h(c.u))), c.result);
}

TEST(X25519PrivateKey, PublicKeysOfRfc7748Section6) {
  struct Pair {
    std::string_view priv, pub;
  };
  constexpr Pair kPairs[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
  };
  for (const Pair& p : kPairs) {
    const auto key = X25519PrivateKey::fromRaw(h(p.priv));
    EXPECT_EQ(hex::encode(key.publicKey()), p.pub);
    // The key must come back as given, not masked: the first one starts with 0x77, which masking
    // would turn into 0x70.
    EXPECT_EQ(hex::encode(key.rawRepresentation()), p.priv);
  }
}

TEST(X25519PrivateKey, FreshKeysAgree) {
  const auto a = X25519PrivateKey::generate();
  const auto b = X25519PrivateKey::generate();
  // If both keys were equal, the agreement below would hold trivially.
  EXPECT_NE(a.publicKey(), b.publicKey());
  EXPECT_EQ(a.sharedSecret(b.publicKey()), b.sharedSecret(a.publicKey()));
}

TEST(X25519PrivateKey, RefusesWrongSizesAndLowOrderPoints) {
  const auto key = X25519PrivateKey::generate();
  EXPECT_THROW(X25519PrivateKey::fromRaw(Bytes(31)), CryptoError);
  EXPECT_THROW(key.sharedSecret(Bytes(33)), CryptoError);
  // u = 0 and u = 1 are of low order: every scalar maps them to the all-zero secret.
  Bytes one(32);
  // Coordinates are little-endian, so setting the first byte gives u = 1.
  one[0] = 1;
  // An all-zero secret would not depend on the private key at all, so the call must throw and not
  // return it.
  EXPECT_THROW(key.sharedSecret(Bytes(32)), CryptoError);
  EXPECT_THROW(key.sharedSecret(one), CryptoError);
}

}  // namespace
}  // namespace x25519PrivateKeyTest
}  // namespace wren
