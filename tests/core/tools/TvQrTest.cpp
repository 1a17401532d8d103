/*
 * Checks how an eight-letter pairing code is read and shown. Typed text is treated leniently:
 * white space and dashes go and letters become upper case before the check. A scanned link must
 * match the expected form exactly apart from white space around it, and the display form only puts
 * a dash in the middle.
 */
#include "core/tools/TvQr.h"

#include <gtest/gtest.h>

namespace wren {
namespace tvQrTest {
namespace {

TEST(TvQrTest, TypedCodes) {
  struct Case {
    const char* typed;
    std::optional<std::string> code;
  };
  // The no-break space literal is split in two because a hex escape runs on through hex digits and
  // would swallow the D and F that follow.
  const Case cases[] = {
      {"bcdf-ghjk", "BCDFGHJK"},
      {"  bcdf ghjk\n", "BCDFGHJK"},
      {"BC\xC2\xA0""DFGHJK", "BCDFGHJK"},  // a no-break space is white space too
      {"BCDFGHJ", std::nullopt},
      {"BCDFGHJKL", std::nullopt},
      {"BCDFGHJA", std::nullopt},  // vowel
      {"BCDFGHJY", std::nullopt},
      {"BCDFGHJ1", std::nullopt},
      {"BCDF_GHJK", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(TvQr::code(c.typed), c.code);
  }
  EXPECT_TRUE(TvQr::isCode("ZXWVTSRQ"));
  EXPECT_FALSE(TvQr::isCode("zxwvtsrq"));
}

TEST(TvQrTest, ScannedLinks) {
  const std::string host(TvQr::accountSiteHost());
  struct Case {
    std::string link;
    std::optional<std::string> code;
  };
  // The host is compared as a whole, so a longer name that starts with it fails, as do a port, a
  // user part or a second parameter. A lower-case code is refused here although typing it is
  // accepted.
  const Case cases[] = {
      {"https://" + host + "/tv?code=BCDFGHJK", "BCDFGHJK"},
      {" \nhttps://" + host + "/tv?code=BCDFGHJK\n", "BCDFGHJK"},
      {"http://" + host + "/tv?code=BCDFGHJK", std::nullopt},
      {"HTTPS://" + host + "/tv?code=BCDFGHJK", std::nullopt},
      {"https://other.test/tv?code=BCDFGHJK", std::nullopt},
      {"https://" + host + ".evil.test/tv?code=BCDFGHJK", std::nullopt},
      {"https://" + host + "/tv/?code=BCDFGHJK", std::nullopt},
      {"https://" + host + ":443/tv?code=BCDFGHJK", std::nullopt},
      {"https://user@" + host + "/tv?code=BCDFGHJK", std::nullopt},
      {"https://" + host + "/tv?code=BCDFGHJK#x", std::nullopt},
      {"https://" + host + "/tv?code=BCDFGHJK&x=1", std::nullopt},
      {"https://" + host + "/tv?code=BCDFGHJ", std::nullopt},
      {"https://" + host + "/tv?code=bcdfghjk", std::nullopt},
      {"https://" + host + "/tv?x=1", std::nullopt},
      {"https://" + host + "/tv", std::nullopt},
      {"https://" + host + "/tv?code=" + std::string(100, 'B'), std::nullopt},  // over 120 characters
      {"not a link at all", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(TvQr::codeFromScanned(c.link), c.code);
  }
  EXPECT_EQ(TvQr::codeFromScanned(std::nullopt), std::nullopt);
}

TEST(TvQrTest, ShownForm) {
  EXPECT_EQ(TvQr::shown("BCDFGHJK"), "BCDF-GHJK");
  EXPECT_EQ(TvQr::shown("BCDFGHJ"), "BCDFGHJ");
  EXPECT_EQ(TvQr::shown(""), "");
  // Characters are counted, not bytes: four two-byte letters and "abcd" are 12 bytes but 8
  // characters, so the dash goes in after byte 8. The text is neither checked as a code nor
  // upper-cased.
  EXPECT_EQ(TvQr::shown("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9""abcd"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9-abcd");
}

}  // namespace
}  // namespace tvQrTest
}  // namespace wren
