/*
 * Checks ChaCha20-Poly1305 sealing and opening against the RFC 8439 examples, then checks refusals
 * and sizes. As the comparisons show, seal() returns the ciphertext followed by the tag, and
 * open() needs the same key, nonce and additional data to give the plaintext back. Altered input
 * makes open() return an empty result, whereas keys that are not 32 bytes and nonces that are not
 * 12 bytes throw CryptoError from either call.
 */
#include "platform/crypto/ChaChaPoly.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/crypto/CryptoError.h"

namespace wren {
namespace chaChaPolyTest {
namespace {

// Throws if the text is not valid hex, so a broken vector cannot pass as an empty input.
Bytes h(std::string_view text) { return hex::decode(text).value(); }

// Each field is hex. ciphertext and tag are listed apart, as in the RFC, and joined by the test to
// match what seal() returns.
struct Case {
  std::string_view key, nonce, plaintext, aad, ciphertext, tag;
};
// RFC 8439 §2.8.2 and appendix A.5.
const Case kRfc8439[] = {
    {"808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f", "070000004041424344454647",
     "4c616469657320616e642047656e746c656d656e206f662074686520636c617373206f66202739393a204966204920"
     "636f756c64206f6666657220796f75206f6e6c79206f6e652074697020666f7220746865206675747572652c2073756e"
     "73637265656e20776f756c642062652069742e",
     "50515253c0c1c2c3c4c5c6c7",
     "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
     "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
     "3ff4def08e4b7a9de576d26586cec64b6116",
     "1ae10b594f09e26a7e902ecbd0600691"},
    {"1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0", "000000000102030405060708",
     "496e7465726e65742d4472616674732061726520647261667420646f63756d656e74732076616c696420666f72206120"
     "6d6178696d756d206f6620736978206d6f6e74687320616e64206d617920626520757064617465642c207265706c6163"
     "65642c206f72206f62736f6c65746564206279206f7468657220646f63756d656e747320617420616e792074696d652e"
     "20497420697320696e617070726f70726961746520746f2075736520496e7465726e65742d4472616674732061732072"
     "65666572656e6365206d6174657269616c206f7220746f2063697465207468656d206f74686572207468616e20617320"
     "2fe2809c776f726b20696e2070726f67726573732e2fe2809d",
     "f33388860000000000004e91",
     "64a0861575861af460f062c79be643bd5e805cfd345cf389f108670ac76c8cb24c6cfc18755d43eea09ee94e382d26b0"
     "bdb7b73c321b0100d4f03b7f355894cf332f830e710b97ce98c8a84abd0b948114ad176e008d33bd60f982b1ff37c855"
     "9797a06ef4f0ef61c186324e2b3506383606907b6a7c02b0f9f6157b53c867e4b9166c767b804d46a59b5216cde7a4e9"
     "9040c5a40433225ee282a1b0a06c523eaf4534d7f83fa1155b0047718cbc546a0d072b04b3564eea1b422273f548271a"
     "0bb2316053fa76991955ebd63159434ecebb4e466dae5a1073a6727627097a1049e617d91d361094fa68f0ff77987130"
     "305beaba2eda04df997b714d6c6f2c29a6ad5cb4022b02709b",
     "eead9d67890cbb22392336fea1851f38"},
};

TEST(ChaChaPoly, SealsAndOpensRfc8439) {
  for (const Case& c : kRfc8439) {
    const Bytes sealed = ChaChaPoly::seal(h(c.key), h(c.nonce), h(c.plaintext), h(c.aad));
    EXPECT_EQ(hex::encode(sealed), std::string(c.ciphertext) + std::string(c.tag));
    EXPECT_EQ(ChaChaPoly::open(h(c.key), h(c.nonce), sealed, h(c.aad)), h(c.plaintext));
  }
}

TEST(ChaChaPoly, RefusesEachDamage) {
  const Case& c = kRfc8439[0];
  const Bytes key = h(c.key), nonce = h(c.nonce), aad = h(c.aad);
  const Bytes sealed = ChaChaPoly::seal(key, nonce, h(c.plaintext), aad);
  // This plaintext has 114 bytes, so sealed has 130 and the loop damages bytes 0, 113, 114 and
  // 129: both ends of the ciphertext and both ends of the tag.
  for (std::size_t i : {std::size_t{0}, sealed.size() - 17, sealed.size() - 16, sealed.size() - 1}) {
    Bytes bad = sealed;
    // One flipped bit is enough, whether it falls in the ciphertext or in the tag.
    bad[i] ^= 0x01;
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, bad, aad)) << "byte " << i;
  }
  EXPECT_FALSE(ChaChaPoly::open(key, nonce, sealed, {}));
  // Twelve bytes is a valid nonce size, so a wrong nonce value is an authentication failure and
  // not an exception.
  EXPECT_FALSE(ChaChaPoly::open(key, Bytes(12), sealed, aad));
  // One byte less than a tag: refused for its length, without an exception.
  EXPECT_FALSE(ChaChaPoly::open(key, nonce, ByteView(sealed).first(15), aad));
}

TEST(ChaChaPoly, EmptyPlaintextIsATagAlone) {
  // Parentheses matter: 32 bytes of value 7, where braces would make a two-byte list.
  const Bytes key(32, 7), nonce(12);
  const Bytes sealed = ChaChaPoly::seal(key, nonce, {}, asBytes("header"));
  // Without plaintext only the tag remains, and it still protects the additional data, as the
  // refusal of "headex" below shows.
  ASSERT_EQ(sealed.size(), ChaChaPoly::tagSize);
  // Compared with an empty Bytes because success with no plaintext must differ from a refusal,
  // which holds no value.
  EXPECT_EQ(ChaChaPoly::open(key, nonce, sealed, asBytes("header")), Bytes{});
  EXPECT_FALSE(ChaChaPoly::open(key, nonce, sealed, asBytes("headex")));
}

TEST(ChaChaPoly, RefusesWrongKeyAndNonceSizes) {
  // Each call has one wrong size: a key one byte short, a nonce of 8 bytes, and a nonce one byte
  // too long. open() gets 16 bytes, enough for a tag, so the nonce is what it rejects.
  EXPECT_THROW(ChaChaPoly::seal(Bytes(31), Bytes(12), {}), CryptoError);
  EXPECT_THROW(ChaChaPoly::seal(Bytes(32), Bytes(8), {}), CryptoError);
  EXPECT_THROW(ChaChaPoly::open(Bytes(32), Bytes(13), Bytes(16)), CryptoError);
}

}  // namespace
}  // namespace chaChaPolyTest
}  // namespace wren
