/*
 * Compares MlKem768 with a separate implementation run through a Node script, then checks sizes
 * and input refusal. Fixed seeds and fixed encapsulation randomness make key generation and
 * encapsulation repeatable, so their output can be compared byte for byte; with random input only
 * the shared secrets can be compared. The script takes a flat argument list and returns one line
 * per command, so each test must read the lines in the order in which it queued the commands.
 */
#include "platform/crypto/MlKem768.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/CryptoError.h"
#include "support/NodeScript.h"

namespace wren {
namespace mlKem768Test {
namespace {

// Reproducible test bytes: a counter pattern that differs per tag.
Bytes pattern(std::size_t size, std::uint8_t tag) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 29 + tag * 101 + 7);
  return b;
}

Bytes h(const std::string& text) { return hex::decode(text).value(); }

constexpr std::uint8_t kSeedTags[] = {0, 1, 2, 3};

TEST(MlKem768, SeededOperationsMatchTheIndependentImplementation) {
  std::vector<std::string> args;
  for (std::uint8_t tag : kSeedTags) {
    const auto key = MlKem768::PrivateKey::fromSeed(pattern(64, tag));
    for (const std::string& a : {std::string("kem-keygen"), hex::encode(pattern(64, tag)), std::string("kem-encaps"),
                                 hex::encode(key.publicKey()), hex::encode(pattern(32, tag + 50))})
      args.push_back(a);
  }
  const auto lines = test::nodeLines("post-quantum.mjs", args);
  ASSERT_EQ(lines.size(), 2 * std::size(kSeedTags));
  for (std::size_t i = 0; i < std::size(kSeedTags); ++i) {
    const std::uint8_t tag = kSeedTags[i];
    const auto key = MlKem768::PrivateKey::fromSeed(pattern(64, tag));
    const auto& keygen = lines[2 * i];
    const auto& encaps = lines[2 * i + 1];
    ASSERT_EQ(keygen.size(), 2u);
    ASSERT_EQ(encaps.size(), 2u);
    EXPECT_EQ(hex::encode(key.publicKey()), keygen[0]) << "seed " << int(tag);
    EXPECT_EQ(hex::encode(key.bytes()), keygen[1]) << "seed " << int(tag);
    // Passing the randomness explicitly, with the same tag + 50 pattern the script was given, is
    // what makes ciphertext and secret comparable.
    const auto ours = MlKem768::encapsulate(key.publicKey(), pattern(32, tag + 50));
    EXPECT_EQ(hex::encode(ours.ciphertext), encaps[0]) << "seed " << int(tag);
    EXPECT_EQ(hex::encode(ours.sharedSecret), encaps[1]) << "seed " << int(tag);
    EXPECT_EQ(key.decapsulate(ours.ciphertext), ours.sharedSecret);
  }
}

TEST(MlKem768, EachSideOpensTheOthersEncapsulation) {
  // Ours to their key, and theirs to our (randomly generated) key.
  const Bytes theirSeed = pattern(64, 9);
  const auto theirKey = MlKem768::PrivateKey::fromSeed(theirSeed);  // equal bytes, checked above
  // Without the second argument the randomness is fresh, so this ciphertext differs from run to
  // run and only the secret recovered from it can be checked.
  const auto toThem = MlKem768::encapsulate(theirKey.publicKey());
  const auto ourKey = MlKem768::PrivateKey::generate();
  const auto lines = test::nodeLines(
      "post-quantum.mjs", {"kem-decaps", hex::encode(toThem.ciphertext), hex::encode(theirKey.bytes()), "kem-encaps",
                           hex::encode(ourKey.publicKey()), hex::encode(pattern(32, 77))});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at(0), hex::encode(toThem.sharedSecret));
  EXPECT_EQ(hex::encode(ourKey.decapsulate(h(lines[1].at(0)))), lines[1].at(1));
}

// ML-KEM does not report a damaged ciphertext: decapsulation returns a secret derived from the
// private key and the ciphertext. A wrong derivation would still look like 32 random bytes, so the
// result is compared with the other implementation's as well as with the real secret.
TEST(MlKem768, DamagedCiphertextYieldsTheSameRejectionSecretOnBothSides) {
  const auto key = MlKem768::PrivateKey::fromSeed(pattern(64, 4));
  const auto enc = MlKem768::encapsulate(key.publicKey(), pattern(32, 5));
  std::vector<std::string> args;
  std::vector<Bytes> damaged;
  // The ciphertext's first part fills bytes 0 to 959 and its second part 960 to 1087; both ends of
  // both are hit.
  for (std::size_t at : {std::size_t{0}, std::size_t{959}, std::size_t{960}, std::size_t{1087}}) {
    Bytes bad = enc.ciphertext;
    bad[at] ^= 0x01;
    damaged.push_back(bad);
    for (const std::string& a : {std::string("kem-decaps"), hex::encode(bad), hex::encode(key.bytes())}) args.push_back(a);
  }
  const auto lines = test::nodeLines("post-quantum.mjs", args);
  ASSERT_EQ(lines.size(), damaged.size());
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    const Bytes secret = key.decapsulate(damaged[i]);
    EXPECT_EQ(secret.size(), MlKem768::sharedSecretSize);
    EXPECT_NE(secret, enc.sharedSecret) << i;
    EXPECT_EQ(hex::encode(secret), lines[i].at(0)) << i;
  }
}

// The public key is 3 * 384 + 32 = 1184 bytes. The private key is 1152 bytes of secret vector, the
// public key, its 32-byte hash and a 32-byte rejection value: 2400.
TEST(MlKem768, SizesAreThoseOfTheStandard) {
  const auto key = MlKem768::PrivateKey::generate();
  EXPECT_EQ(key.publicKey().size(), 1184u);
  EXPECT_EQ(key.bytes().size(), 2400u);
  const auto enc = MlKem768::encapsulate(key.publicKey());
  EXPECT_EQ(enc.ciphertext.size(), 1088u);
  EXPECT_EQ(enc.sharedSecret.size(), 32u);
  EXPECT_EQ(key.decapsulate(enc.ciphertext), enc.sharedSecret);
  EXPECT_NE(MlKem768::PrivateKey::generate().publicKey(), key.publicKey());
}

TEST(MlKem768, InputChecks) {
  const auto key = MlKem768::PrivateKey::fromSeed(pattern(64, 6));
  const Bytes pk = key.publicKey();
  const Bytes m = pattern(32, 1);

  // Wrong sizes.
  EXPECT_THROW(MlKem768::PrivateKey::fromSeed(pattern(63, 0)), CryptoError);
  EXPECT_THROW(MlKem768::encapsulate(ByteView(pk).first(1183), m), CryptoError);
  EXPECT_THROW(MlKem768::encapsulate(pk, pattern(31, 0)), CryptoError);
  const auto enc = MlKem768::encapsulate(pk, m);
  EXPECT_THROW(key.decapsulate(ByteView(enc.ciphertext).first(1087)), CryptoError);
  Bytes longer = enc.ciphertext;
  longer.push_back(0);
  EXPECT_THROW(key.decapsulate(longer), CryptoError);
  EXPECT_THROW(key.decapsulate({}), CryptoError);

  // The modulus check: a coefficient of q (0xd01) or 4095 in any of the three polynomials.
  for (std::size_t at : {std::size_t{0}, std::size_t{384 + 150}, std::size_t{1149}}) {
    for (std::uint16_t value : {std::uint16_t{3329}, std::uint16_t{4095}}) {
      Bytes bad = pk;
      bad[at] = static_cast<std::uint8_t>(value & 0xff);
      bad[at + 1] = static_cast<std::uint8_t>((bad[at + 1] & 0xf0) | (value >> 8));
      EXPECT_THROW(MlKem768::encapsulate(bad, m), CryptoError) << at << " " << value;
    }
  }
  // q - 1 is still reduced; a different seed (rho) is any 32 bytes.
  Bytes edge = pk;
  // 3328 is 0xd00, hence 0x00 here and 0xd in the next byte's low half.
  edge[0] = 0x00;
  edge[1] = static_cast<std::uint8_t>((edge[1] & 0xf0) | 0x0d);
  EXPECT_NO_THROW(MlKem768::encapsulate(edge, m));

  // The decapsulation key's hash check.
  EXPECT_EQ(MlKem768::PrivateKey::fromBytes(key.bytes()).decapsulate(enc.ciphertext), enc.sharedSecret);
  EXPECT_THROW(MlKem768::PrivateKey::fromBytes(ByteView(key.bytes()).first(2399)), CryptoError);
  // The first and last bytes of the embedded public key (1152 to 2335), then of its stored hash
  // (2336 to 2367). A change on either side must break the match between them.
  for (std::size_t at : {std::size_t{1152}, std::size_t{2335}, std::size_t{2336}, std::size_t{2367}}) {
    Bytes bad(key.bytes().begin(), key.bytes().end());
    bad[at] ^= 0x01;
    EXPECT_THROW(MlKem768::PrivateKey::fromBytes(bad), CryptoError) << at;
  }
}

}  // namespace
}  // namespace mlKem768Test
}  // namespace wren
