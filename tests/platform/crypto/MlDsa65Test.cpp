/*
 * Checks MlDsa65::verify against signatures that a separate implementation makes through a Node
 * script, so a mistake shared by our own signer and verifier could not hide. theirSignatures runs
 * the script anew for each test and hands back key, message and signature together. One test wants
 * these accepted; the others damage, cut, lengthen or swap parts and want false.
 */
#include "platform/crypto/MlDsa65.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NodeScript.h"

namespace wren {
namespace mlDsa65Test {
namespace {

// The sum wraps modulo 256: tag 0 gives 3, 16, 29 and tag 1 gives 62, 75, 88.
Bytes pattern(std::size_t size, std::uint8_t tag) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + tag * 59 + 3);
  return b;
}

Bytes h(const std::string& text) { return hex::decode(text).value(); }

struct Signed {
  Bytes publicKey, message, signature;
};

// Keys and signatures made by the independent implementation: three keys, and messages of no
// bytes, a few bytes and more than a hash block.
std::vector<Signed> theirSignatures() {
  const std::vector<Bytes> messages = {{}, toBytes("wren-endpoints-1\n{}"), pattern(1000, 8)};
  std::vector<std::string> args;
  // Each signature takes three arguments: command, 32-byte seed and message. The tag picks both
  // seed and message, so output line i belongs to messages[i].
  for (std::uint8_t tag = 0; tag < messages.size(); ++tag)
    for (const std::string& a : {std::string("dsa-sign"), hex::encode(pattern(32, tag)), hex::encode(messages[tag])})
      args.push_back(a);
  const auto lines = test::nodeLines("post-quantum.mjs", args);
  std::vector<Signed> out;
  // Stopping at the shorter list keeps both lookups in range; the size check below then reports
  // the mismatch.
  for (std::size_t i = 0; i < lines.size() && i < messages.size(); ++i)
    out.push_back({h(lines[i].at(0)), messages[i], h(lines[i].at(1))});
  EXPECT_EQ(out.size(), messages.size());
  return out;
}

TEST(MlDsa65, AcceptsTheIndependentImplementationsSignatures) {
  for (const Signed& s : theirSignatures()) {
    EXPECT_EQ(s.publicKey.size(), 1952u);
    EXPECT_EQ(s.signature.size(), 3309u);
    EXPECT_TRUE(MlDsa65::verify(s.publicKey, s.message, s.signature)) << s.message.size();
  }
}

TEST(MlDsa65, RefusesEachDamage) {
  const auto all = theirSignatures();
  ASSERT_FALSE(all.empty());
  // Entry 1 has a 19-byte message, so message.back() below has a byte to change; entry 0's message
  // is empty.
  const Signed& s = all[1];
  // Challenge, first and last bytes of the response vector, hint indices, hint counts.
  for (std::size_t at : {std::size_t{0}, std::size_t{47}, std::size_t{48}, std::size_t{1000}, std::size_t{3247},
                         std::size_t{3248}, std::size_t{3302}, std::size_t{3303}, std::size_t{3308}}) {
    for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      Bytes bad = s.signature;
      bad[at] ^= flip;
      EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, bad)) << "signature byte " << at << " ^ " << int(flip);
    }
  }
  // The first and last bytes of the key's 32-byte seed, then of the packed vector after it.
  for (std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{1951}}) {
    Bytes bad = s.publicKey;
    bad[at] ^= 0x04;
    EXPECT_FALSE(MlDsa65::verify(bad, s.message, s.signature)) << "key byte " << at;
  }
  Bytes message = s.message;
  message.back() ^= 0x01;
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, message, s.signature));
  message = s.message;
  message.push_back(0);
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, message, s.signature));
  // Another key's signature over another message.
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, all[2].message, all[2].signature));
  EXPECT_FALSE(MlDsa65::verify(all[0].publicKey, s.message, s.signature));
}

TEST(MlDsa65, RefusesMalformedEncodings) {
  const auto all = theirSignatures();
  ASSERT_FALSE(all.empty());
  const Signed& s = all[0];
  EXPECT_FALSE(MlDsa65::verify(ByteView(s.publicKey).first(1951), s.message, s.signature));
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, ByteView(s.signature).first(3308)));
  Bytes longer = s.signature;
  longer.push_back(0);
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, longer));
  EXPECT_FALSE(MlDsa65::verify({}, {}, {}));

  // A response coefficient at the bound (raw 0 means z = 2^19) is refused before any hashing.
  Bytes wide = s.signature;
  // A coefficient takes 20 bits: bytes 48 and 49 and the low half of byte 50. The mask keeps the
  // high half, which belongs to the next coefficient.
  wide[48] = 0;
  wide[49] = 0;
  wide[50] &= 0xf0;
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, wide));

  // Hint counts that decrease, or exceed 55, are malformed.
  const std::size_t counts = 3309 - 6;
  Bytes decreasing = s.signature;
  // Puts the first count one above the second: 9, 12 would become 13, 12.
  decreasing[counts] = static_cast<std::uint8_t>(decreasing[counts + 1] + 1);
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, decreasing));
  Bytes tooMany = s.signature;
  tooMany[counts + 5] = 56;
  EXPECT_FALSE(MlDsa65::verify(s.publicKey, s.message, tooMany));
}

}  // namespace
}  // namespace mlDsa65Test
}  // namespace wren
