/*
 * Checks Ed25519 signature verification with the RFC 8032 vectors: each is accepted as published
 * and refused once its key, message or signature is changed. verify() takes the public key,
 * message and signature in that order and answers with a bool, also for inputs of the wrong size.
 */
#include "platform/crypto/Ed25519.h"

#include <gtest/gtest.h>

#include <string_view>

namespace wren {
namespace ed25519Test {
namespace {

Bytes h(std::string_view text) { return hex::decode(text).value(); }

// Hex text: a 32-byte key, a message of any length, and a 64-byte signature.
struct Case {
  std::string_view publicKey, message, signature;
};
// RFC 8032 §7.1, tests 1 to 3.
constexpr Case kRfc8032[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
     "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c",
     "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025",
     "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, AcceptsRfc8032Signatures) {
  for (const Case& c : kRfc8032)
    EXPECT_TRUE(Ed25519::verify(h(c.publicKey), h(c.message), h(c.signature))) << c.signature;
}

TEST(Ed25519, RefusesEachDamage) {
  for (const Case& c : kRfc8032) {
    const Bytes key = h(c.publicKey), msg = h(c.message), sig = h(c.signature);
    // A signature is two 32-byte halves, R and then S; these offsets are the first and last byte
    // of each.
    for (std::size_t i : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
      Bytes bad = sig;
      bad[i] ^= 0x01;
      EXPECT_FALSE(Ed25519::verify(key, msg, bad)) << "signature byte " << i;
    }
    Bytes badKey = key;
    badKey[5] ^= 0x40;
    EXPECT_FALSE(Ed25519::verify(badKey, msg, sig));
    Bytes longer = msg;
    // Even an added zero byte must count as a different message.
    longer.push_back(0);
    EXPECT_FALSE(Ed25519::verify(key, longer, sig));
  }
  // The signature of test 2 does not cover the message of test 3.
  EXPECT_FALSE(Ed25519::verify(h(kRfc8032[1].publicKey), h(kRfc8032[2].message), h(kRfc8032[1].signature)));
}

TEST(Ed25519, WrongSizesAreFalseNotErrors) {
  // Test 1 signs the empty message, so {} is the right message below and only the sizes are wrong.
  const Case& c = kRfc8032[0];
  Bytes key = h(c.publicKey), sig = h(c.signature);
  EXPECT_FALSE(Ed25519::verify(ByteView(key).first(31), {}, sig));
  EXPECT_FALSE(Ed25519::verify(key, {}, ByteView(sig).first(63)));
  sig.push_back(0);
  EXPECT_FALSE(Ed25519::verify(key, {}, sig));
  EXPECT_FALSE(Ed25519::verify({}, {}, {}));
}

}  // namespace
}  // namespace ed25519Test
}  // namespace wren
