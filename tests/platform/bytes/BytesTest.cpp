/*
 * Pins the byte helpers to published answers: Base64 in its standard and URL forms, hex, SHA-1,
 * SHA-256 and HMAC-SHA256. Encoders are compared with exact text, and decoders are run both on
 * that text and on malformed input, which they must refuse with an empty result. The digest tests
 * lean on the hex functions to read vectors and print results, so a fault in hex shows up there as
 * well.
 */
#include "platform/bytes/Bytes.h"

#include <gtest/gtest.h>

using namespace std::literals;

namespace wren {
namespace bytesTest {
namespace {

// RFC 4648 §10 test vectors.
struct B64Case {
  // std keeps the = padding and url drops it. One byte, "f", has 8 bits and needs two 6-bit
  // symbols, so "Zg" is padded with two = signs to four characters.
  std::string_view plain, std, url;
};
constexpr B64Case kB64[] = {
    {"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
    {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
    {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
};

TEST(Base64, Rfc4648Vectors) {
  for (auto& c : kB64) {
    EXPECT_EQ(base64::encode(asBytes(c.plain)), c.std);
    EXPECT_EQ(base64::encodeUrl(asBytes(c.plain)), c.url);
    // The empty row expects a present but empty result; a refusal would compare unequal.
    EXPECT_EQ(base64::decode(c.std), toBytes(c.plain)) << c.std;
    EXPECT_EQ(base64::decodeUrl(c.url), toBytes(c.plain)) << c.url;
  }
}

TEST(Base64, AlphabetsDifferAtTheLastTwoSymbols) {
  // In groups of six these 24 bits are 62, 63, 62, 63, the two values for which the alphabets have
  // different symbols.
  Bytes b{0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64::encode(b), "+/+/");
  EXPECT_EQ(base64::encodeUrl(b), "-_-_");
  EXPECT_FALSE(base64::decode("-_-_"));
  EXPECT_FALSE(base64::decodeUrl("+/+/"));
}

TEST(Base64, StrictDecodingRefusesMalformedText) {
  // In order: padding missing, too short and too long; a lone symbol, which holds only 6 bits;
  // "Zh==", whose h (33, binary 100001) leaves non-zero bits after the first byte; a newline and a
  // space; padding inside the text; and padding after a complete group.
  for (auto bad : {"Zg"sv, "Zg="sv, "Zg==="sv, "Z==="sv, "Zh=="sv, "Zm9v\n"sv, " Zm9v"sv, "Zm=v"sv, "Zm9v===="sv})
    EXPECT_FALSE(base64::decode(bad)) << bad;
  // The URL form takes no padding. A lone symbol is refused, also after a full group as in
  // "Zm9vY", and so are the non-zero spare bits of "Zh".
  for (auto bad : {"Zg=="sv, "Z"sv, "Zh"sv, "Zm9vY"sv}) EXPECT_FALSE(base64::decodeUrl(bad)) << bad;
}

TEST(Hex, LowerCaseOutAndEitherCaseIn) {
  Bytes b{0x00, 0xab, 0xCD, 0x7f};
  EXPECT_EQ(hex::encode(b), "00abcd7f");
  EXPECT_EQ(hex::decode("00ABcd7F"), b);
  // Three digits leave half a byte over, while "zz" has an even length but no hex digits.
  EXPECT_FALSE(hex::decode("abc"));
  EXPECT_FALSE(hex::decode("zz"));
}

TEST(Digest, KnownAnswers) {
  EXPECT_EQ(hex::encode(digest::sha1(asBytes("password"))), "5bc321d213e91c51bdc9f308e3206873acf1293f");
  EXPECT_EQ(hex::encode(digest::sha256(asBytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(hex::encode(digest::hmacSha256(asBytes("Jefe"), asBytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// RFC 4231 §4, test cases 1 to 4, 6 and 7 (case 5 tests truncation, which HMAC-SHA256 here never does).
struct HmacCase {
  // Each field is hex. mac is compared as text, so it must be in lower case, as hex::encode writes
  // it.
  std::string_view key, data, mac;
};
// The last two rows have keys longer than SHA-256's 64-byte block, which HMAC replaces by their
// hash; the shorter keys are zero-padded to the block instead.
constexpr HmacCase kRfc4231[] = {
    {
     "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b",
     "4869205468657265",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {
     "4a656665",
     "7768617420646f2079612077616e7420666f72206e6f7468696e673f",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "dddd",
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {
     "0102030405060708090a0b0c0d0e0f10111213141516171819",
     "cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd"
     "cdcd",
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "54657374205573696e67204c6172676572205468616e20426c6f636b2d53697a65204b6579202d2048617368204b6579"
     "204669727374",
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
     "5468697320697320612074657374207573696e672061206c6172676572207468616e20626c6f636b2d73697a65206b65"
     "7920616e642061206c6172676572207468616e20626c6f636b2d73697a6520646174612e20546865206b6579206e6565"
     "647320746f20626520686173686564206265666f7265206265696e6720757365642062792074686520484d414320616c"
     "676f726974686d2e",
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
};

TEST(Digest, HmacSha256MatchesRfc4231) {
  // The decoded values are dereferenced unchecked, so each key and data in the table must be valid
  // hex of even length.
  for (const HmacCase& c : kRfc4231)
    EXPECT_EQ(hex::encode(digest::hmacSha256(*hex::decode(c.key), *hex::decode(c.data))), c.mac) << c.mac;
}

}  // namespace
}  // namespace bytesTest
}  // namespace wren
