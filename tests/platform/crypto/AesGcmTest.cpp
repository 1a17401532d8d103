/*
 * Checks AES-256-GCM sealing and opening against published cases, then checks what open() refuses.
 * seal() returns the ciphertext with the 16-byte tag appended, and open() takes that same joined
 * form together with the key, IV and additional data. Two kinds of failure are kept apart: data
 * that does not authenticate gives an empty result, while a key or IV of an unusable size throws
 * CryptoError.
 */
#include "platform/crypto/AesGcm.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/crypto/CryptoError.h"

namespace wren {
namespace aesGcmTest {
namespace {

// value() throws on malformed hex, so a broken vector stops the test instead of feeding it wrong
// bytes. Empty text gives empty Bytes.
Bytes h(std::string_view text) { return hex::decode(text).value(); }

struct Case {
  int number;
  std::string_view key, iv, plaintext, aad, ciphertext, tag;
};
constexpr std::string_view kKey = "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308";
constexpr std::string_view kZeroKey = "0000000000000000000000000000000000000000000000000000000000000000";
constexpr std::string_view kAad = "feedfacedeadbeeffeedfacedeadbeefabaddad2";
constexpr std::string_view kPlain =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525"
    "b16aedf5aa0de657ba637b391aafd255";
// 120 hex digits are 60 bytes: three full 16-byte blocks and one of 12, so these cases end in a
// partial block.
constexpr std::string_view kPlain60 = kPlain.substr(0, 120);
// The AES-256 test cases (13 to 18) of the GCM paper (McGrew and Viega), including its
// 8-byte and 60-byte IVs.
constexpr Case kGcm[] = {
    {13, kZeroKey, "000000000000000000000000", "", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {14, kZeroKey, "000000000000000000000000", "00000000000000000000000000000000", "",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {15, kKey, "cafebabefacedbaddecaf888", kPlain, "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838"
     "c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {16, kKey, "cafebabefacedbaddecaf888", kPlain60, kAad,
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838"
     "c5f61e6393ba7a0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
    {17, kKey, "cafebabefacedbad", kPlain60, kAad,
     "c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0feb582d33934a4f0954cc2363bc73f78"
     "62ac430e64abe499f47c9b1f",
     "3a337dbf46a792c45e454913fe2ea8f2"},
    {18, kKey,
     "9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b5254"
     "16aedbf5a0de6a57a637b39b",
     kPlain60, kAad,
     "5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf1c5d82cde"
     "a2418997200ef82e44ae7e3f",
     "a44a8266ee1c8eb0c8b5d4cf5ae9f19a"},
};

TEST(AesGcm, SealsAndOpensTheSpecificationCases) {
  for (const Case& c : kGcm) {
    const Bytes sealed = AesGcm::seal(h(c.key), h(c.iv), h(c.plaintext), h(c.aad));
    EXPECT_EQ(hex::encode(sealed), std::string(c.ciphertext) + std::string(c.tag)) << "case " << c.number;
    EXPECT_EQ(AesGcm::open(h(c.key), h(c.iv), sealed, h(c.aad)), h(c.plaintext)) << "case " << c.number;
  }
}

TEST(AesGcm, RefusesEachDamage) {
  // Case 16, chosen from the rows that have both plaintext and additional data, so each input can
  // be damaged in turn.
  const Case& c = kGcm[3];
  const Bytes key = h(c.key), iv = h(c.iv), aad = h(c.aad);
  const Bytes sealed = AesGcm::seal(key, iv, h(c.plaintext), aad);
  // With 60 bytes of ciphertext and 16 of tag, sealed has 76 bytes and these are 0, 59, 60 and 75:
  // the first and last byte of each part.
  for (std::size_t i : {std::size_t{0}, sealed.size() - 17, sealed.size() - 16, sealed.size() - 1}) {
    Bytes bad = sealed;
    bad[i] ^= 0x80;
    EXPECT_FALSE(AesGcm::open(key, iv, bad, aad)) << "byte " << i;
  }
  Bytes badAad = aad;
  badAad.back() ^= 1;
  EXPECT_FALSE(AesGcm::open(key, iv, sealed, badAad));
  EXPECT_FALSE(AesGcm::open(key, iv, sealed, {}));
  Bytes badIv = iv;
  badIv[0] ^= 1;
  EXPECT_FALSE(AesGcm::open(key, badIv, sealed, aad));
  Bytes badKey = key;
  badKey[31] ^= 1;
  EXPECT_FALSE(AesGcm::open(badKey, iv, sealed, aad));
  // Fifteen bytes cannot hold a tag, so the length must be checked before the tag is split off.
  EXPECT_FALSE(AesGcm::open(key, iv, ByteView(sealed).first(15), aad));
  // Here the tag is whole, but the ciphertext has lost its first byte.
  EXPECT_FALSE(AesGcm::open(key, iv, ByteView(sealed).subspan(1), aad));
}

TEST(AesGcm, RefusesKeysOfOtherSizes) {
  // AES itself also allows keys of 16 and 24 bytes; this class takes 32 only.
  for (std::size_t size : {0, 16, 24, 31, 33}) {
    EXPECT_THROW(AesGcm::seal(Bytes(size), Bytes(12), {}), CryptoError) << size;
    // Sixteen bytes are enough for a tag, so the input's length is no reason to refuse and the key
    // size has to be.
    EXPECT_THROW(AesGcm::open(Bytes(size), Bytes(12), Bytes(16)), CryptoError) << size;
  }
  // The key size is right here; the empty IV alone causes the error.
  EXPECT_THROW(AesGcm::seal(Bytes(32), {}, {}), CryptoError);
}

}  // namespace
}  // namespace aesGcmTest
}  // namespace wren
