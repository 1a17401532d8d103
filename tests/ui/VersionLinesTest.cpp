// The app's version on every page that shows it, read from the pages' view-models: one form
// everywhere, the short version with the build in brackets.
#include <gtest/gtest.h>

#include <QVariantMap>

#include <functional>
#include <string>

#include "platform/deploy/AppInfo.h"
#include "ui/account/AccountLook.h"
#include "ui/account/AccountText.h"
#include "ui/narrow/NarrowSettingsLook.h"
#include "ui/protection/ProtectionLook.h"

namespace wren::ui {
namespace versionLinesTest {
namespace {

// Returns the text of the first item whose kind is "version". With no such item the result is an
// empty string, which fails the comparison below.
QString narrowSettingsVersionItem() {
  NarrowSettingsLook look;
  for (const auto& item : look.items()) {
    const auto map = item.toMap();
    if (map.value(QStringLiteral("kind")).toString() == QStringLiteral("version"))
      return map.value(QStringLiteral("text")).toString();
  }
  return {};
}

TEST(VersionLines, EveryPageShowsTheVersionWithItsBuild) {
  const auto& info = AppInfo::current();
  const std::string shortVersion = info.text(AppInfo::shortVersionKey).value_or("");
  const std::string build = info.text(AppInfo::buildKey).value_or("");
  // A missing key has become an empty string by now. Stopping here keeps the test from comparing
  // the pages with a bare " ()".
  ASSERT_FALSE(shortVersion.empty());
  ASSERT_FALSE(build.empty());
  const std::string shown = shortVersion + " (" + build + ")";
  EXPECT_EQ(AccountText::appVersion(), shown);

  struct Case {
    const char* page;
    std::function<QString()> read;
    std::string expected;
  };
  // For version 1.2 and build 34, the shown form is "1.2 (34)" and this line reads "Wren VPN 1.2
  // (34) · Wren Secure".
  const std::string line = "Wren VPN " + shown + " \u00b7 Wren Secure";
  const Case cases[] = {
      {"account page's version row and closing line", [] { return AccountLook().versionText(); }, shown},
      {"protection page's closing line", [] { return ProtectionLook().versionLine(); }, line},
      {"narrow settings tab's closing line", narrowSettingsVersionItem, line},
      {"narrow protection view's closing line", [] { return NarrowSettingsLook().version(); }, shown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // The page is read only here, inside its trace, and a mismatch does not stop the loop, so one
    // run names every page that differs.
    EXPECT_EQ(c.read().toStdString(), c.expected);
  }
}

}  // namespace
}  // namespace versionLinesTest
}  // namespace wren::ui
