/*
 * Checks HKDF with SHA-256 against RFC 5869 and at the edges of its output length. The function
 * takes key material, salt, info and the wanted length in bytes, and throws CryptoError when that
 * length is out of range.
 */
#include "platform/crypto/Hkdf.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/crypto/CryptoError.h"

namespace wren {
namespace hkdfTest {
namespace {

Bytes h(std::string_view text) { return hex::decode(text).value(); }

// length counts bytes while okm is hex, so 42 goes with 84 digits.
struct Case {
  std::string_view ikm, salt, info;
  std::size_t length;
  std::string_view okm;
};
// RFC 5869 appendix A, test cases 1 to 3 (SHA-256).
constexpr Case kRfc5869[] = {
    {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "000102030405060708090a0b0c",
     "f0f1f2f3f4f5f6f7f8f9", 42,
     "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e"
     "2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f",
     "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e"
     "8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeaf",
     "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
     "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
     82,
     "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
     "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
    {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "", "", 42,
     "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
};

TEST(Hkdf, MatchesRfc5869) {
  for (const Case& c : kRfc5869)
    EXPECT_EQ(hex::encode(Hkdf::sha256(h(c.ikm), h(c.salt), h(c.info), c.length)), c.okm) << c.okm;
}

TEST(Hkdf, ShorterOutputIsAPrefixAndLimitsHold) {
  const Case& c = kRfc5869[0];
  // Output is built from the front in 32-byte blocks, so asking for 32 bytes gives the first 64
  // hex digits of the 42-byte answer.
  EXPECT_EQ(hex::encode(Hkdf::sha256(h(c.ikm), h(c.salt), h(c.info), 32)), c.okm.substr(0, 64));
  // HKDF numbers its blocks with a single byte, which caps the output at 255 * 32 = 8160 bytes;
  // 8161 is refused, and so is 0.
  EXPECT_EQ(Hkdf::sha256(h(c.ikm), h(c.salt), h(c.info), 255 * 32).size(), 255u * 32u);
  EXPECT_THROW(Hkdf::sha256(h(c.ikm), h(c.salt), h(c.info), 255 * 32 + 1), CryptoError);
  EXPECT_THROW(Hkdf::sha256(h(c.ikm), h(c.salt), h(c.info), 0), CryptoError);
}

}  // namespace
}  // namespace hkdfTest
}  // namespace wren
