/*
 * Checks a password lookup that works on SHA-1 prefixes: the hash is made, its first five
 * characters form the request path, and the other 35 are looked up in the returned "suffix:count"
 * lines. Two readers of that body are tested. One answers 0 whenever it finds no usable count, the
 * other also tells a body that is no range listing apart from a password that is not listed.
 */
#include "core/tools/PwnedPasswords.h"

#include <gtest/gtest.h>

namespace wren {
namespace pwnedPasswordsTest {
namespace {

// The published SHA-1 of "password".
constexpr const char* passwordHash = "5B471832015FA1C0345C6DCA049587F81D97175B";

TEST(PwnedPasswordsTest, HashIsUpperCaseSha1) {
  EXPECT_EQ(PwnedPasswords::hash("password"), passwordHash);
  EXPECT_EQ(PwnedPasswords::hash(""), "DA851686A99384361448499F1C6478826881C54A");
  EXPECT_EQ(PwnedPasswords::rangePath(passwordHash), "/range/5BAA6");
  EXPECT_TRUE(PwnedPasswords::rangeBaseUrl().starts_with("https://"));
}

TEST(PwnedPasswordsTest, CountTable) {
  struct Case {
    const char* name;
    std::string hash;
    std::string body;
    std::int64_t count;
  };
  const std::string h = passwordHash;
  // The first line with the suffix decides, so "many" gives 0 although a good line follows. The
  // short and long hashes come with lines that match what is left after five characters, which
  // shows that the hash must have exactly 40.
  const Case cases[] = {
      {"plain hit", h, "0018A45C4D1DEF81644B54AB7F969B88D65:1\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:9545824\n",
       9545824},
      {"lower-case suffix", h, "1e4c9b93f3f0682250b6cf8331b7ee68fd8:3", 3},
      {"blanks around", h, " \t1E4C9B93F3F0682250B6CF8331B7EE68FD8: 42 \t", 42},
      {"crlf", h, "AAAA:1\r\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:7\r\n", 7},
      {"lone cr", h, "AAAA:1\r1E4C9B93F3F0682250B6CF8331B7EE68FD8:8", 8},
      {"zero count", h, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:0", 0},
      {"count not a number", h, "1E4C9B93F3F0682250B6CF8331B7EE68FD8:many\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:5", 0},
      {"absent", h, "0018A45C4D1DEF81644B54AB7F969B88D65:1", 0},
      {"short hash", h.substr(1), "E4C9B93F3F0682250B6CF8331B7EE68FD8:5", 0},
      {"long hash", h + "0", "1E4C9B93F3F0682250B6CF8331B7EE68FD80:5", 0},
      {"lower-case hash", "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8", "1E4C9B93F3F0682250B6CF8331B7EE68FD8:6", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PwnedPasswords::count(c.hash, c.body), c.count);
  }
}

TEST(PwnedPasswordsTest, RangeCountNeedsTheRangeForm) {
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::int64_t> count;
  };
  // A body needs at least one well-formed line to give a number. Unlike count, a malformed line is
  // passed over here, so the same "many" body gives 5.
  const Case cases[] = {
      {"listed", "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:9545824", 9545824},
      {"not listed", "0018A45C4D1DEF81644B54AB7F969B88D65:1", 0},
      {"padding line for the suffix", "1E4C9B93F3F0682250B6CF8331B7EE68FD8:0", 0},
      {"malformed line for the suffix, a good one after",
       "1E4C9B93F3F0682250B6CF8331B7EE68FD8:many\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:5", 5},
      {"empty", "", std::nullopt},
      {"cut before the count", "1E4C9B93F3F0682250B6CF8331B7EE68FD8:", std::nullopt},
      {"cut inside the suffix", "1E4C9B93F3F0682250B6", std::nullopt},
      {"unrelated text", "<html>captive portal</html>", std::nullopt},
      {"not hexadecimal", "1E4C9B93F3F0682250B6CF8331B7EE68FDZ:3", std::nullopt},
      {"sign before the count", "1E4C9B93F3F0682250B6CF8331B7EE68FD8:+3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PwnedPasswords::rangeCount(passwordHash, c.body), c.count);
  }
  // A bare prefix is no full hash, so there is no answer even for a good body. EXPECT_FALSE tests
  // for a missing value; a count of 0 would not pass.
  EXPECT_FALSE(PwnedPasswords::rangeCount("5BAA6", "1E4C9B93F3F0682250B6CF8331B7EE68FD8:3"));
}

}  // namespace
}  // namespace pwnedPasswordsTest
}  // namespace wren
