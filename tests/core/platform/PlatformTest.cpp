/*
 * Checks how Platform turns firmware strings into a device label, names languages, filters links
 * and passes copy, open and language-settings requests to the SystemActions pointer of an
 * Environment. RecordingActions takes the place of the real actions and logs what reaches it, so
 * one comparison shows both what got through and in which order. The last test searches the
 * shipped English and Russian string files for words that Platform::words() replaces.
 */
#include "core/platform/Platform.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <fstream>
#include <regex>

#include "core/CoreResources.h"
#include "core/env/Environment.h"
#include "core/platform/SystemActions.h"
#include "platform/async/VirtualClock.h"
#include "support/core/TestEnvironment.h"
#include "core/text/StringTable.h"
#include "support/TempDir.h"

namespace wren {
namespace platformTest {
namespace {

TEST(Platform, DeviceLabelFromFirmwareNames) {
  struct Case {
    const char* family;
    const char* version;
    const char* label;
  };
  // Family is tried first and version is the fallback, as when an empty family yields "ThinkPad
  // T14 Gen 3" without its newline. If neither is usable the label is the generic "Linux
  // computer". Runs of blanks and tabs shrink to one space and a control character leaves no
  // trace.
  const Case cases[] = {
      {"ThinkPad X1 Carbon Gen 9", "ThinkPad X1 Carbon Gen 9", "ThinkPad X1 Carbon Gen 9"},
      {"Latitude", "Not Specified", "Latitude"},
      {"", "ThinkPad T14 Gen 3\n", "ThinkPad T14 Gen 3"},
      {"To Be Filled By O.E.M.", "To be filled by O.E.M.", "Linux computer"},
      {"Default string", "System Version", "Linux computer"},
      {"Type1ProductFamily", "1.0", "Linux computer"},
      {"20XWCTO1WW", "pc-q35-7.2", "Linux computer"},  // bare model numbers
      {"0123456789", "", "Linux computer"},
      {"  HP   EliteBook\t840 ", "", "HP EliteBook 840"},
      {"Surface\x01 Laptop", "", "Surface Laptop"},
      {"", "", "Linux computer"},
  };
  for (const auto& c : cases) EXPECT_EQ(Platform::labelFrom(c.family, c.version), c.label) << c.family << "/" << c.version;
  // A family of 82 characters is not cut to fit; it is dropped, and the empty version leaves only
  // the generic label.
  EXPECT_EQ(Platform::labelFrom(std::string(80, 'a') + " b", ""), "Linux computer");
}

TEST(Platform, DeviceLabelReadsTheDmiFiles) {
  test::TempDir dir;
  EXPECT_EQ(Platform::deviceLabel(dir.path()), "Linux computer");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before deviceLabel reads it.
  std::ofstream(dir.path() / "product_version") << "XPS 13 9310\n";
  EXPECT_EQ(Platform::deviceLabel(dir.path()), "XPS 13 9310");
  // Both files exist from here on, and the family wins although the version says more.
  std::ofstream(dir.path() / "product_family") << "XPS\n";
  EXPECT_EQ(Platform::deviceLabel(dir.path()), "XPS");
  std::ofstream(dir.path() / "product_name") << "secret-host-name\n";  // never read
  EXPECT_EQ(Platform::deviceLabel(dir.path()), "XPS");
}

TEST(Platform, FixedFacts) {
  EXPECT_EQ(Platform::apiName, "linux");
  EXPECT_EQ(Platform::deviceWord, "computer");
}

TEST(Platform, LanguageNamesInTheirOwnLanguage) {
  EXPECT_EQ(Platform::languageName("en"), "English");
  EXPECT_EQ(Platform::languageName("ru"), "Русский");
  EXPECT_EQ(Platform::languageName("es"), "Español");  // own name starts lower-case
  EXPECT_EQ(Platform::languageName("qx"), "Qx");        // no name known: the code
}

TEST(Platform, OnlyHttpsAndMailtoAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.test/support", true},
      {"HTTPS://example.test/", true},
      {"mailto:help@example.test", true},
      {"http://example.test/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ruvoroz://open", false},
      {"-x https://example.test/", false},
      {"https://example.test/a b", false},
      {"https://example.test/\n", false},
      {"https:///etc/passwd", false},
      {"https:", false},
      {"mailto:", false},
      {"", false},
      {"/usr/bin/xterm", false},
  };
  for (auto [url, ok] : cases) EXPECT_EQ(Platform::isOpenable(url), ok) << url;
}

struct RecordingActions : SystemActions {
  std::vector<std::string> log;
  void copy(const std::string& t) override { log.push_back("copy:" + t); }
  void open(const std::string& u) override { log.push_back("open:" + u); }
  void openLanguageSettings() override { log.push_back("lang"); }
};

TEST(Platform, ActionsReachTheEnvironmentsImplementationOnlyWhenAllowed) {
  boost::asio::io_context io;
  VirtualClock clock(io);
  test::TestEnvironment seams(clock);
  RecordingActions rec;
  // A copy, so setting actions on it leaves seams without any; the test needs both kinds. It holds
  // a plain pointer to rec, which must stay alive while env is used.
  Environment env = seams.env;
  env.actions = &rec;
  // An empty text is passed on like any other and leaves the bare entry "copy:" in the log.
  Platform::copy(env, "");
  Platform::open(env, "file:///etc/passwd");
  Platform::open(env, "https://example.test/terms");
  Platform::openLanguageSettings(env);
  // An environment without actions: a wiring fault that fails loudly, never a silent no-op.
  const Environment& without = seams;
  EXPECT_THROW(Platform::copy(without, "after"), std::logic_error);
  EXPECT_THROW(Platform::open(without, "https://example.test/terms"), std::logic_error);
  EXPECT_THROW(Platform::openLanguageSettings(without), std::logic_error);
  Platform::open(without, "file:///etc/passwd");  // refused before any action is looked for
  // The refused file link and the calls on the environment without actions have left no entry.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"copy:", "open:https://example.test/terms", "lang"}));
}

TEST(Platform, ShippedTextsUseThisPlatformsWords) {
  // Whole words only: "North Macedonia" or "Dockyard" are no platform words.
  for (const char* lang : {"en", "ru"}) {
    // The load only shows that the file yields a table. The search below runs over the raw text,
    // so keys are examined as well as values.
    auto table = StringTable::load(test::sourceResources() / "i18n" / (std::string(lang) + ".json"));
    ASSERT_TRUE(table);
    std::ifstream in(test::sourceResources() / "i18n" / (std::string(lang) + ".json"));
    // The extra parentheses keep this from being parsed as a function declaration. The exempt
    // entries are then cut from the string up to their newline, or to the end if none follows.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The account page names the provider an account was made with elsewhere, and a button no screen of
    // this build shows names it: their entries (one a line) may name it.
    for (std::string_view named : {"\"Apple sign-in\":", "\"Continue with Apple\":"})
      for (auto at = all.find(named); at != std::string::npos; at = all.find(named))
        all.erase(at, all.find('\n', at) - at);
    for (const auto& w : Platform::words()) {
      // A word that is the same on this platform is allowed in the texts, so searching for it
      // would report correct wording.
      if (w.original == w.here) continue;
      std::regex whole("\\b" + std::string(w.original) + "\\b");
      EXPECT_FALSE(std::regex_search(all, whole)) << lang << ": " << w.original;
    }
  }
}

}  // namespace
}  // namespace platformTest
}  // namespace wren
