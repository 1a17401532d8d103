/*
 * Checks how AppInfo lays a JSON file over values compiled into the program. The tests that read a
 * file write it into a temporary folder, load it and compare the answers with the file's values
 * or, where the file gives no usable one, with a default. The defaults come from two places: a
 * Deployment passed in by the caller for the API address and the tunnel identifier, and a
 * default-constructed AppInfo for the version text.
 */
#include "platform/deploy/AppInfo.h"

#include "platform/deploy/Deployment.h"
#include "platform/fs/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace wren {
namespace appInfoTest {
namespace {

// The fallbacks build on these two fields: apiBaseUrl comes back as it is, and identifierPrefix
// turns into "test.sample.tunnel".
Deployment sample() {
  Deployment d;
  d.identifierPrefix = "test.sample";
  d.apiBaseUrl = "https://api.sample.test";
  return d;
}

TEST(AppInfo, FileKeysOverCompiledDefaults) {
  test::TempDir dir;
  auto file = dir.path() / "app-info.json";
  ASSERT_TRUE(fs::writeFileAtomically(
      file, R"({"WrenApiBaseURL":"https://api.other.test:8443","WrenTunnelBundleId":"x.tunnel",)"
            R"("CFBundleVersion":"77","WrenQuietUI":true,"Nested":{"a":1},"N":5})"));
  AppInfo info = AppInfo::load(file);
  EXPECT_FALSE(info.problem());
  EXPECT_EQ(info.apiBaseUrl(sample()), "https://api.other.test:8443");
  EXPECT_EQ(info.tunnelIdentifier(sample()), "x.tunnel");
  EXPECT_EQ(info.text(AppInfo::buildKey), "77");
  EXPECT_TRUE(info.text(AppInfo::shortVersionKey));  // still the compiled default
  // value() keeps the JSON type, so true comes back as a boolean; text() on the same key gives
  // nothing and does not turn it into a string.
  EXPECT_EQ(info.value(AppInfo::quietUiKey), AppInfo::Value(true));
  EXPECT_EQ(info.text(AppInfo::quietUiKey), std::nullopt);
  EXPECT_EQ(info.value("N"), AppInfo::Value(std::int64_t{5}));
  // An object has no Value form, so it reads as absent, yet its presence does not make the load a
  // problem.
  EXPECT_FALSE(info.value("Nested"));
}

TEST(AppInfo, MissingDamagedOrMistypedFallsBackToDefaults) {
  test::TempDir dir;
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    // True when the content is not a JSON object. A missing file is no problem, and neither is a
    // member of the wrong type: the number 5 as URL is passed over and the default answers.
    bool problem;
  } cases[] = {
      {"missing", nullptr, false},
      {"not json", "WrenApiBaseURL=https://x", true},
      {"array", R"(["WrenApiBaseURL"])", true},
      {"not a text", R"({"WrenApiBaseURL":5,"WrenTunnelBundleId":null})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir.path() / (std::string(c.name) + ".json");
    if (c.content) {
      ASSERT_TRUE(fs::writeFileAtomically(file, c.content));
    }
    AppInfo info = AppInfo::load(file);
    EXPECT_EQ(info.problem().has_value(), c.problem);
    EXPECT_EQ(info.apiBaseUrl(sample()), "https://api.sample.test");
    EXPECT_EQ(info.tunnelIdentifier(sample()), "test.sample.tunnel");
    EXPECT_EQ(info.text(AppInfo::shortVersionKey), AppInfo().text(AppInfo::shortVersionKey));
  }
}

TEST(AppInfo, UrlSchemesJoinEveryTypesTextsInOrder) {
  test::TempDir dir;
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* types;  // the CFBundleURLTypes member's JSON
    // A type whose list is absent, not an array or not all texts adds nothing, so ["a",5] does not
    // even give "a". An element that is not an object empties the whole result.
    V schemes;
  } cases[] = {
      {"two types", R"([{"CFBundleURLSchemes":["ruvoroz"]},{"CFBundleURLSchemes":["com.x.a","com.x.b"]}])",
       V{"ruvoroz", "com.x.a", "com.x.b"}},
      {"a type without schemes", R"([{"CFBundleURLName":"n"},{"CFBundleURLSchemes":["b"]}])", V{"b"}},
      {"schemes not all texts", R"([{"CFBundleURLSchemes":["a",5]},{"CFBundleURLSchemes":["b"]}])", V{"b"}},
      {"schemes not an array", R"([{"CFBundleURLSchemes":"a"},{"CFBundleURLSchemes":["b"]}])", V{"b"}},
      {"a type not an object", R"([{"CFBundleURLSchemes":["a"]},"b"])", V{}},
      {"not an array", R"({"CFBundleURLSchemes":["a"]})", V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = dir.path() / "app-info.json";
    // The member is spliced in as raw JSON so that a case can give it any shape. The client id
    // beside it shows that a malformed member leaves its neighbour readable.
    ASSERT_TRUE(fs::writeFileAtomically(file, std::string(R"({"GIDClientID":"id-1","CFBundleURLTypes":)") +
                                                  c.types + "}"));
    AppInfo info = AppInfo::load(file);
    EXPECT_FALSE(info.problem());
    EXPECT_EQ(info.urlSchemes(), c.schemes);
    EXPECT_EQ(info.text(AppInfo::googleClientIdKey), "id-1");
  }
  EXPECT_TRUE(AppInfo().urlSchemes().empty());
}

TEST(AppInfo, DefaultFileSitsBesideTheExecutable) {
  auto file = AppInfo::defaultFile();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), "app-info.json");
  // The folder is recognised by a file of this name in it, so the check depends on the name
  // staying the same.
  EXPECT_TRUE(std::filesystem::exists(file->parent_path() / "wren_platform_tests"));
}

}  // namespace
}  // namespace appInfoTest
}  // namespace wren
