/*
 * Tests the release record and the download addresses chosen from it. The reader test covers the
 * optional mirrors and the fields that fail. The table gives sources its own deployment links and
 * checks which of a release's url and mirrors are kept, and in what order; a last check uses the
 * built-in deployment.
 */
#include "core/records/DirectRelease.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"
#include "platform/deploy/Deployment.h"

namespace wren {
namespace directReleaseTest {
namespace {

TEST(DirectReleaseTest, Reader) {
  auto r = test::readFixture<DirectRelease>("release", "with_mirrors");
  EXPECT_EQ(r.build, 412);
  EXPECT_EQ(r.teamId, "WRENLOCAL1");
  EXPECT_EQ(r.mirrors->size(), 2u);
  EXPECT_FALSE(test::readFixture<DirectRelease>("release", "without_mirrors").mirrors);
  EXPECT_THROW(test::readFixture<DirectRelease>("release", "text_build"), json::Error);
  EXPECT_THROW(test::readFixture<DirectRelease>("release", "missing_team"), json::Error);
  // The two readable fixtures are those with and without mirrors.
  EXPECT_EQ(test::roundTripFolder<DirectRelease>("release"), 2);
}

TEST(DirectReleaseTest, SourcesTable) {
  // The six overrides below define the two accepted forms. On the code host a version tag stands
  // between path and file name, while on the download host the file name follows the path
  // directly.
  Deployment links = Deployment::compiled();
  links.codeHost = "code.example";
  links.codeOrganisation = "maker";
  links.releaseCodePath = "/mac/releases/download/v";
  links.downloadHost = "dl.example";
  links.releaseDownloadPath = "/mac/";
  links.releaseSuffix = ".dmg";
  const std::string code = "https://code.example/maker/mac/releases/download/v2.4.1/Wren-2.4.1.dmg";
  const std::string dl = "https://dl.example/mac/Wren-2.4.1.dmg";
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::vector<std::string>> mirrors;
    std::vector<std::string> sources;
  };
  // An address must fit one form as a whole, or it is dropped, so the result can be empty. Two
  // equal mirrors give one source, placed before the url. The file name may have 1 to 120
  // characters before the suffix, and a tag of 41 is too long.
  const Case cases[] = {
      {"code-hosting mirror goes first", dl, std::vector<std::string>{code, code}, {code, dl}},
      {"no mirrors", dl, std::nullopt, {dl}},
      {"plain http", "http://dl.example/mac/Wren.dmg", std::nullopt, {}},
      {"query string", dl + "?x=1", std::nullopt, {}},
      {"zip file", "https://dl.example/mac/Wren.zip", std::nullopt, {}},
      {"121-character file", "https://dl.example/mac/" + std::string(121, 'a') + ".dmg", std::nullopt, {}},
      {"120-character file", "https://dl.example/mac/" + std::string(120, 'a') + ".dmg", std::nullopt,
       {"https://dl.example/mac/" + std::string(120, 'a') + ".dmg"}},
      {"41-character tag", "https://code.example/maker/mac/releases/download/v" + std::string(41, '1') + "/W.dmg",
       std::nullopt, {}},
      {"parent step", "https://dl.example/mac/../W.dmg", std::nullopt, {}},
      {"host dots are literal", "https://dlxexample/mac/W.dmg", std::nullopt, {}},
      {"other host", "https://dl.example.evil/mac/W.dmg", std::nullopt, {}},
      {"upper-case scheme", "HTTPS://dl.example/mac/W.dmg", std::nullopt, {}},
      {"slash in file", "https://dl.example/mac/a/W.dmg", std::nullopt, {}},
      {"empty file", "https://dl.example/mac/.dmg", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DirectRelease r{1, "1", c.url, "00", "T", c.mirrors};
    EXPECT_EQ(r.sources(links), c.sources);
  }
  // The built-in forms are the deployment's.
  auto real = test::readFixture<DirectRelease>("release", "with_mirrors");
  // Of the two mirrors in this fixture only the first is returned, ahead of the url.
  EXPECT_EQ(real.sources(), (std::vector<std::string>{(*real.mirrors)[0], real.url}));
}

}  // namespace
}  // namespace directReleaseTest
}  // namespace wren
