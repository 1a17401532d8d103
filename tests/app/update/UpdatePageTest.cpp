/*
 * Checks the update page's decisions as plain tables of inputs and expected results, with no page,
 * updater or download created. One test settles which cover wins when several conditions hold at
 * once. The others check the message, labels, footnote and busy flag that texts() builds from a
 * failure, the install state, the phase and the version. The last test replaces the installed
 * string table, which the text functions read and which outlives a test, so it has to put the
 * earlier one back.
 */
#include "app/update/UpdatePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <unordered_map>

#include "core/text/StringTable.h"
#include "core/text/TextLookup.h"

namespace wren {
namespace updatePageTest {
namespace {

using UpdatePage::Cover;
using Step = DirectSetup::Step;
using Kind = DirectUpdater::Phase::Kind;

// The rows pin an order, not single flags: the allowed confirmation, then the set-up page, then
// the sign-in dots, then the update page. A notice holds back the dots and the allow page, but not
// the move page or the update page.
TEST(UpdatePage, CoverPriority) {
  struct Case {
    const char* name;
    UpdatePage::CoverInputs in;
    Cover want;
  };
  // Some rows differ in one value to show what it decides: the two allow rows differ only in the
  // last one, which turns nothing into updatePage.
  const Case cases[] = {
      {"allowed confirmation first", {true, true, Step::configuration, true, false, false, true}, Cover::allowedConfirmation},
      {"move page covers a notice", {false, true, Step::move, true, false, false, true}, Cover::setupPage},
      {"allow page waits for a notice; update covers it", {false, true, Step::allow, true, false, false, true}, Cover::updatePage},
      {"allow page waits for a notice", {false, true, Step::allow, true, false, false, false}, Cover::nothing},
      {"set-up page before the update", {false, true, Step::configuration, false, false, false, true}, Cover::setupPage},
      {"sign-in dots", {false, false, Step::signIn, false, false, false, true}, Cover::signInDots},
      {"no dots with a pending action", {false, false, Step::signIn, false, false, true, true}, Cover::updatePage},
      {"no dots once finished", {false, false, Step::signIn, false, true, false, false}, Cover::nothing},
      {"no dots under a notice", {false, false, Step::signIn, true, false, false, false}, Cover::nothing},
      {"update page", {false, false, Step::ready, false, true, false, true}, Cover::updatePage},
      {"nothing", {false, false, Step::ready, false, true, false, false}, Cover::nothing},
  };
  for (const auto& c : cases) EXPECT_EQ(UpdatePage::cover(c.in), c.want) << c.name;
}

TEST(UpdatePage, LabelsAndPhaseTexts) {
  using P = std::optional<DirectUpdater::Phase>;
  const std::string failed = "failed text";
  struct Case {
    std::optional<std::string> failure;
    bool retryable, installing;
    // An empty phase means no install step is under way; a phase without a fraction is a different
    // case, tested below.
    P phase;
    const char* message;
    const char* primary;
    bool busy;
  };
  // The percentage is rounded to the nearest whole number, halves up: 0.125 is 12.5 and shows 13%,
  // 0.994 shows 99%, and 0.995 already shows 100%. A missing fraction gives no number at all,
  // while 0.0 shows 0%. The connecting row has installing false, so a phase alone is enough to
  // make the page busy. In the last row a failure decides the message and the label, yet the phase
  // still keeps it busy.
  const Case cases[] = {
      {{}, false, false, {}, "Wren VPN 5.0.0 is ready to install. Wren checks it is ours before it opens.", "Install update", false},
      {{}, false, true, P{{Kind::downloading, {}}}, "Downloading\u2026", "Installing\u2026", true},
      {{}, false, true, P{{Kind::downloading, 0.0}}, "Downloading\u2026 0%", "Installing\u2026", true},
      {{}, false, true, P{{Kind::downloading, 0.125}}, "Downloading\u2026 13%", "Installing\u2026", true},
      {{}, false, true, P{{Kind::downloading, 0.994}}, "Downloading\u2026 99%", "Installing\u2026", true},
      {{}, false, true, P{{Kind::downloading, 0.995}}, "Downloading\u2026 100%", "Installing\u2026", true},
      {{}, false, true, P{{Kind::downloading, 1.0}}, "Downloading\u2026 100%", "Installing\u2026", true},
      {{}, false, false, P{{Kind::connecting, {}}}, "Connecting\u2026", "Installing\u2026", true},
      {{}, false, true, P{{Kind::checking, {}}}, "Checking the download\u2026", "Installing\u2026", true},
      {{}, false, true, P{{Kind::installing, {}}}, "Installing\u2026", "Installing\u2026", true},
      {failed, true, false, {}, "failed text", "Try again", false},
      {failed, false, false, {}, "failed text", "Download", false},
      {failed, true, false, P{{Kind::connecting, {}}}, "failed text", "Try again", true},
  };
  for (const auto& c : cases) {
    auto t = UpdatePage::texts(c.failure, c.retryable, c.installing, c.phase, "5.0.0");
    EXPECT_EQ(t.title, "A new version of Wren is ready");
    EXPECT_EQ(t.message, c.message);
    // The message identifies the row when a label is wrong, since these cases have no names.
    EXPECT_EQ(t.primary, c.primary) << c.message;
    EXPECT_EQ(t.busy, c.busy) << c.message;
    EXPECT_EQ(t.secondary, "Later");
    EXPECT_EQ(t.footnote, "Wren restarts by itself. The VPN reconnects after.");
  }
}

TEST(UpdatePage, PackageInstallSaysWhatHappensAndShowsAnAddressNoOpenerTook) {
  struct Case {
    const char* name;
    UpdatePage::Install install;
    const char* message;
  };
  const Case cases[] = {
      {"opener took it", {true, ""},
       "Wren VPN 5.0.0 is available. The download page opens in your browser; update Wren there or with your "
       "package manager."},
      {"no opener", {true, "https://wren.test/download"},
       "No browser opened. Copy this address into one to get the update: https://wren.test/download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever the updater's state: a package's install is never downloaded nor restarted here.
    for (bool installing : {false, true}) {
      auto t = UpdatePage::texts(std::nullopt, false, installing, std::nullopt, "5.0.0", c.install);
      EXPECT_EQ(t.message, c.message);
      EXPECT_EQ(t.primary, "Open download page");
      EXPECT_EQ(t.footnote, "Wren keeps running until you install the update.");
      EXPECT_FALSE(t.busy);
    }
  }
  // An app file's failed install whose download page found no opener shows the address too.
  auto t = UpdatePage::texts(std::string("failed"), false, false, std::nullopt, "5.0.0",
                             {false, "https://wren.test/download"});
  // The address replaces the failure text, because the user can act on it and would otherwise have
  // no way to the download.
  EXPECT_EQ(t.message, "No browser opened. Copy this address into one to get the update: https://wren.test/download");
  // The label still follows the failure that can't be retried; "Open download page" is kept for
  // package installs.
  EXPECT_EQ(t.primary, "Download");
}

TEST(UpdatePage, TextsWithAValueAreLookedUpAsTemplatesThenFilled) {
  const auto before = TextLookup::installed();
  // The keys hold the placeholder {0}, not a value. If the code filled in 5.0.0 before the lookup,
  // no key would match and the English text would come back.
  TextLookup::install(std::make_shared<const StringTable>(std::unordered_map<std::string, std::string>{
      {"Wren VPN {0} is ready to install. Wren checks it is ours before it opens.", "Wren VPN {0} готов к установке."},
      {"Downloading\u2026 {0}%", "Загрузка\u2026 {0}%"}}));
  const auto ready = UpdatePage::texts(std::nullopt, false, false, std::nullopt, "5.0.0").message;
  const auto downloading = UpdatePage::downloadingText(0.5);
  // Restored before the expectations, so a failed one can't leave the Russian table to the tests
  // that follow.
  TextLookup::install(before);
  EXPECT_EQ(ready, "Wren VPN 5.0.0 готов к установке.");
  EXPECT_EQ(downloading, "Загрузка\u2026 50%");
}

}  // namespace
}  // namespace updatePageTest
}  // namespace wren
