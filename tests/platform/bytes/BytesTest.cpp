#include "platform/bytes/Bytes.h"

#include <gtest/gtest.h>

using namespace std::literals;

namespace wren {
namespace {

// RFC 4648 §10 test vectors.
struct B64Case {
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
    EXPECT_EQ(base64::decode(c.std), toBytes(c.plain)) << c.std;
    EXPECT_EQ(base64::decodeUrl(c.url), toBytes(c.plain)) << c.url;
  }
}

TEST(Base64, AlphabetsDifferAtTheLastTwoSymbols) {
  Bytes b{0xfb, 0xff, 0xbf};
  EXPECT_EQ(base64::encode(b), "+/+/");
  EXPECT_EQ(base64::encodeUrl(b), "-_-_");
  EXPECT_FALSE(base64::decode("-_-_"));
  EXPECT_FALSE(base64::decodeUrl("+/+/"));
}

TEST(Base64, StrictDecodingRefusesMalformedText) {
  for (auto bad : {"Zg"sv, "Zg="sv, "Zg==="sv, "Z==="sv, "Zh=="sv, "Zm9v\n"sv, " Zm9v"sv, "Zm=v"sv, "Zm9v===="sv})
    EXPECT_FALSE(base64::decode(bad)) << bad;
  for (auto bad : {"Zg=="sv, "Z"sv, "Zh"sv, "Zm9vY"sv}) EXPECT_FALSE(base64::decodeUrl(bad)) << bad;
}

TEST(Hex, LowerCaseOutAndEitherCaseIn) {
  Bytes b{0x00, 0xab, 0xCD, 0x7f};
  EXPECT_EQ(hex::encode(b), "00abcd7f");
  EXPECT_EQ(hex::decode("00ABcd7F"), b);
  EXPECT_FALSE(hex::decode("abc"));
  EXPECT_FALSE(hex::decode("zz"));
}

TEST(Digest, KnownAnswers) {
  EXPECT_EQ(hex::encode(digest::sha1(asBytes("password"))), "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8");
  EXPECT_EQ(hex::encode(digest::sha256(asBytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231 test case 2.
  EXPECT_EQ(hex::encode(digest::hmacSha256(asBytes("Jefe"), asBytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

}  // namespace
}  // namespace wren
