// The account section's rules over a model in virtual time: what the signed-in page shows for each
// account, the set-up row's states, copying the number as stored with its feedback, the help links
// through the checked opener, the layout thresholds, deletion and the reset confirmation.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

#include "DesktopModelRig.h"
#include "core/platform/SystemActions.h"
#include "core/resources/Resources.h"
#include "core/store/Keychain.h"
#include "ui/account/AccountLook.h"
#include "support/TempDir.h"
#include "ui/account/LicensesLook.h"

namespace wren::ui {
namespace accountLookTest {
namespace {

// Keeps what would have gone to the clipboard or the browser, in call order, so a test can compare
// the exact texts and count the calls.
struct RecordingActions final : SystemActions {
  std::vector<std::string> copied;
  std::vector<std::string> opened;
  void copy(const std::string& text) override { copied.push_back(text); }
  void open(const std::string& url) override { opened.push_back(url); }
  void openLanguageSettings() override {}
};

// The member order matters. `rig` holds a pointer to `actions`, and `look` is attached to the
// adapter `rig` owns. Members are destroyed last to first, so `look` goes before the adapter and
// `actions` outlives them both.
struct AccountRig {
  AccountRig() {
    rig.rig.env.env.actions = &actions;
    rig.scene(ModelScene::signedIn);
    look.setAdapter(rig.adapter.get());
  }
  // Flushes after the change, so that work it has queued is done before a test reads `look`.
  void account(Account a) {
    rig.model().setAccount(std::move(a));
    rig.flush();
  }
  RecordingActions actions;
  test::DesktopModelRig rig;
  AccountLook look;
};

TEST(AccountLook, ProfileFollowsTheAccount) {
  struct Case {
    std::optional<Account> account;
    const char* method;
    QString email, avatar, number, methodLabel;
  };
  // The avatar is the first letter of the address in upper case: the third row skips the
  // underscore, and ß becomes the two letters SS. Without an address it is W. A number of digits
  // alone is shown in groups of four, with a short last group (1234567890 as 1234 5678 90), while
  // one that already has a hyphen stays as stored. The method word is matched exactly: "Google"
  // with a capital does not give the Google label.
  const Case cases[] = {
      {Account{"4729105538216604", std::string("user@example.org"), 5, false, false}, "browser",
       QStringLiteral("user@example.org"), QStringLiteral("U"), QStringLiteral("4729 1055 3821 6604"),
       QStringLiteral("Website sign-in")},
      {Account{"472-9105", std::nullopt, 5, true, false}, "", QString(), QStringLiteral("W"),
       QStringLiteral("472-9105"), QStringLiteral("Google sign-in")},
      {Account{"1234567890", std::string("_ßen@example.de"), 3, false, false}, "Google", QStringLiteral("_ßen@example.de"),
       QStringLiteral("SS"), QStringLiteral("1234 5678 90"), QStringLiteral("Verified email")},
      {std::nullopt, "", QString(), QStringLiteral("W"), QString(), QStringLiteral("Verified email")},
  };
  for (const auto& c : cases) {
    // A new rig for each row, so that neither the account nor the stored method carries over from
    // the row before.
    AccountRig r;
    // Looks at the word's first character: a row without a word removes the key, which tests a
    // missing setting and not a stored empty one.
    if (*c.method) r.rig.model().defaults().set("sign_in_method", std::string(c.method));
    else r.rig.model().defaults().remove("sign_in_method");
    r.rig.model().setAccount(c.account);
    r.rig.flush();
    EXPECT_EQ(r.look.email(), c.email);
    EXPECT_EQ(r.look.avatarLetter(), c.avatar);
    EXPECT_EQ(r.look.number(), c.number);
    EXPECT_EQ(r.look.methodLabel(), c.methodLabel) << c.method;
  }
}

TEST(AccountLook, SetupRowStates) {
  AccountRig r;
  // The scene saves no plan: the row shows, in progress or failed, its button busy or not.
  struct Case {
    bool failed, busy;
    QString text, button;
  };
  // The text follows the failure and the button follows the busy state. The last row has both: the
  // failure text stays while the button alone changes to Working….
  const Case cases[] = {
      {false, false, QStringLiteral("Setting up this computer…"), QStringLiteral("Finish setup")},
      {true, false, QStringLiteral("This computer isn’t set up yet."), QStringLiteral("Finish setup")},
      {true, true, QStringLiteral("This computer isn’t set up yet."), QStringLiteral("Working…")},
  };
  for (const auto& c : cases) {
    r.rig.model().setSetupFailed(c.failed);
    r.rig.model().setBusy(c.busy);
    r.rig.flush();
    EXPECT_TRUE(r.look.showSetup());
    EXPECT_EQ(r.look.setupText(), c.text);
    EXPECT_EQ(r.look.setupButton(), c.button);
  }
  // The last case left the model busy; the button is pressed here from the idle state.
  r.rig.model().setBusy(false);
  r.look.finishSetup();
  r.rig.flush();
  // Either call will do, so the two counts are added: the test asks that a registration is sent,
  // not by which request.
  EXPECT_GE(r.rig.rig.api.count("registerDevice") + r.rig.rig.api.count("registerBatch"), 1u)
      << "Finish setup registers this computer";
}

TEST(AccountLook, CopyTakesTheNumberAsStoredAndTheFirstWaitEndsTheFeedback) {
  AccountRig r;
  r.account(Account{"4729-1055-3821-6604", std::nullopt, 5, false, false});
  // Kept short because the waits below run the event loop in real time, unlike the rig's own
  // clock.
  r.look.setCopiedFor(60);
  // Counts changes, not clicks. The first click turns the feedback on, the second finds it on
  // already and signals nothing, and the first wait to end turns it off, which makes the two
  // expected below.
  QSignalSpy changes(&r.look, &AccountLook::copiedChanged);
  r.look.copyNumber();
  EXPECT_TRUE(r.look.copied());
  r.look.copyNumber();
  // Both clicks copy, even while the feedback shows, and the text keeps its hyphens: it is the
  // stored number, not the grouped form for display.
  EXPECT_EQ(r.actions.copied, (std::vector<std::string>{"4729-1055-3821-6604", "4729-1055-3821-6604"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !r.look.copied(); }, 5000));
  // The second click's wait ends later and changes nothing: one on, one off.
  QTest::qWait(150);
  EXPECT_FALSE(r.look.copied());
  EXPECT_EQ(changes.count(), 2);

  // Without an account the empty text is copied and the feedback still shows.
  r.rig.model().setAccount(std::nullopt);
  r.rig.flush();
  r.look.copyNumber();
  // `back()` is the newest entry, so this looks at the third copy and not at the two before it.
  EXPECT_EQ(r.actions.copied.back(), "");
  EXPECT_TRUE(r.look.copied());
}

TEST(AccountLook, LinksGoThroughTheCheckedOpener) {
  AccountRig r;
  QSignalSpy opened(&r.look, &AccountLook::opened);
  r.look.openHelp();
  r.look.openPrivacy();
  r.look.openTerms();
  // Fatal, because the lines below index the three recorded signals and would read past the end if
  // one were missing.
  ASSERT_EQ(opened.count(), 3);
  // Only the start and the end of each link are compared, so the test does not depend on the
  // address or host between them. The spaces in the subject must arrive as %20.
  EXPECT_TRUE(opened.at(0).at(0).toString().startsWith(QStringLiteral("mailto:support@")));
  EXPECT_TRUE(opened.at(0).at(0).toString().endsWith(QStringLiteral("?subject=Wren%20VPN%20support")));
  EXPECT_TRUE(opened.at(1).at(0).toString().endsWith(QStringLiteral("/privacy")));
  EXPECT_TRUE(opened.at(2).at(0).toString().endsWith(QStringLiteral("/terms")));
  // The signal alone would not prove that a link was handed to the system, so the calls to the
  // actions are counted too.
  EXPECT_EQ(r.actions.opened.size(), 3u);
}

TEST(AccountLook, LayoutThresholds) {
  // Both limits are inclusive: 679.5 gives one column and 680 gives two for the cards, and 759.5
  // and 760 do the same for the tab. NaN must give one column. Every ordered comparison with NaN
  // is false, so `w >= 680` passes, while `!(w < 680)` would give two columns.
  const std::tuple<double, bool, bool> cases[] = {
      {679.5, false, false}, {680, true, false}, {759.5, true, false}, {760, true, true}, {2000, true, true},
      {0, false, false},     {std::numeric_limits<double>::quiet_NaN(), false, false},
  };
  for (const auto& [w, cards, tab] : cases) {
    EXPECT_EQ(AccountLook::cardsInTwoColumns(w), cards) << w;
    EXPECT_EQ(AccountLook::tabInTwoColumns(w), tab) << w;
  }
}

TEST(AccountLook, DeletingOnlyRaisesTheConfirmation) {
  AccountRig r;
  r.look.deleteAccount();
  r.look.deleteAccount();
  r.rig.flush();
  // Two presses leave the same notice standing. The account stays signed in and no request goes
  // out, because the deletion itself belongs to the notice's own confirmation.
  EXPECT_EQ(r.rig.model().notice(), AppModel::Notice::deleteAccount());
  EXPECT_TRUE(r.rig.model().isSignedIn());
  EXPECT_EQ(r.rig.rig.api.count("deleteAccount"), 0u);
}

TEST(AccountLook, ResetAsksFirstStaysBusyAndRelaunches) {
  AccountRig r;
  r.look.askReset();
  EXPECT_TRUE(r.look.showReset());
  r.look.cancelReset();
  EXPECT_FALSE(r.look.showReset());
  // Cancelling closes the question without starting the reset, so the count of relaunches is still
  // zero when the second round begins.
  EXPECT_EQ(r.rig.rig.system.relaunches, 0);

  r.look.askReset();
  r.look.confirmReset();
  r.look.confirmReset();  // a second press starts nothing more
  // Read before the flush: the busy state is set by the press itself, not when the work ends, and
  // that is what lets the second press be ignored. The single relaunch counted below confirms it.
  EXPECT_TRUE(r.look.resetting());
  r.rig.flush();
  EXPECT_FALSE(r.rig.model().isSignedIn());
  EXPECT_EQ(r.rig.rig.system.relaunches, 1);
  EXPECT_TRUE(r.look.resetting()) << "the page never clears its busy state after a reset that relaunches";
  EXPECT_TRUE(r.look.resetError().isEmpty());
}

TEST(AccountLook, AnUnansweredResetConfirmationGoesWithItsPage) {
  AccountRig r;
  r.look.askReset();
  // Fatal, since the checks after `pageGone` would pass without proving anything if the question
  // had never been shown.
  ASSERT_TRUE(r.look.showReset());
  // The page goes out of sight (a sign-out elsewhere, another section): the question goes too.
  r.look.pageGone();
  EXPECT_FALSE(r.look.showReset());
  EXPECT_TRUE(r.look.resetError().isEmpty());
  EXPECT_EQ(r.rig.rig.system.relaunches, 0);
  // A reset under way is not dropped: its end decides.
  r.look.askReset();
  r.look.confirmReset();
  r.look.pageGone();
  // Here the same call leaves the question up, because the reset was confirmed before the page
  // went. The flush then lets it finish with its one relaunch.
  EXPECT_TRUE(r.look.showReset());
  r.rig.flush();
  EXPECT_EQ(r.rig.rig.system.relaunches, 1);
}

TEST(LicensesLook, ShowsTheLicenceTextsOfWhatShipsAndTheLinkedLibraries) {
  const auto notices = LicensesLook::read(LicensesLook::licenceDirectory(Resources::directory()));
  // Each licence text itself, not a note about where the resource came from.
  struct Want {
    const char* title;
    const char* text;
  };
  // The order counts: the notices are compared with these rows by position. Each text is a
  // fragment taken from the licence, not the whole of it.
  const Want wants[] = {
      {"Inter · SIL Open Font License 1.1", "SIL OPEN FONT LICENSE Version 1.1"},
      {"Inter Tight · SIL Open Font License 1.1", "The Inter Project Authors"},
      {"Phosphor Icons · MIT", "Copyright (c) 2023 Phosphor Icons"},
      {"flag-icons · MIT", "Permission is hereby granted"},
      {"world-atlas (Natural Earth data, public domain) · ISC", "Michael Bostock"},
      {"Libraries · their licences", "Qt 6"},
  };
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(notices.size(), std::size(wants));
  for (std::size_t i = 0; i < notices.size(); ++i) {
    EXPECT_EQ(notices[i].title, wants[i].title);
    EXPECT_NE(notices[i].text.find(wants[i].text), std::string::npos) << notices[i].title;
    EXPECT_EQ(notices[i].text.find("tools/assets"), std::string::npos) << "no developer notes: " << notices[i].title;
  }
  EXPECT_NE(notices.front().text.find('\n'), std::string::npos) << "line breaks are kept";
  // The last notice stands for the linked libraries together, so each of their names is looked for
  // in that one text.
  for (const char* lib : {"GNU Lesser General Public License 3.0", "Boost Software License", "OpenSSL", "c-ares", "ICU",
                          "zlib", "libsecret"}) {
    EXPECT_NE(notices.back().text.find(lib), std::string::npos) << lib;
  }
  // An installed resource directory holds its own copy of the texts.
  wren::test::TempDir installed;
  // The folder is still empty when it is looked up: that it exists is enough for it to be chosen.
  std::filesystem::create_directories(installed.path() / "licenses");
  EXPECT_EQ(LicensesLook::licenceDirectory(installed.path()), installed.path() / "licenses");
  // A missing folder must not make the read throw. Notices that come back have an empty text,
  // apart from the last one, about which nothing is asked here.
  for (const auto& n : LicensesLook::read("/nonexistent/licenses")) {
    if (n.title != wants[std::size(wants) - 1].title) {
      EXPECT_TRUE(n.text.empty()) << n.title;
    }
  }
}

}  // namespace
}  // namespace accountLookTest
}  // namespace wren::ui
