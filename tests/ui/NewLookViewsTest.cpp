// The new look's views, which the client keeps behind its switch: the narrow screen's new-look column
// (hero, clock line, the connection card with its location and address cards, the chip row without
// the selected server) as a user meets it over a signed-in model, with its taps; the address card's
// badge in its two looks; and the account tab's list look with its identity rows and its pushes. The
// rules under them are tables; the gallery page that shows them draws in both appearances.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <string>
#include <vector>

#include "DesktopModelRig.h"
#include "GalleryRender.h"
#include "core/design/Quiet.h"
#include "core/platform/SystemActions.h"
#include "ui/UiHarness.h"
#include "ui/account/AccountListLook.h"
#include "ui/account/AccountText.h"
#include "ui/narrow/NarrowConnect.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace newLookViewsTest {
namespace {

using NC = NarrowConnect;
using Kind = TunnelState::Kind;

// The item's rectangle in scene coordinates, so that items under different parents can be compared
// and a click can be aimed at them.
QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Keeps the window's picture under the build's artefacts/newlook for review (when the build is known).
void keep(test::Scene& scene, const char* name) {
  const QString build = qEnvironmentVariable("WREN_BUILD_DIR");
  if (build.isEmpty()) return;
  const QString folder = build + QStringLiteral("/artefacts/newlook");
  // Saving an image does not create missing folders, so the path has to exist first.
  QDir().mkpath(folder);
  EXPECT_TRUE(scene.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
}

// Takes the place of the system's actions, so a tap on a link starts no program on the machine.
// Only open() is recorded; the other calls are dropped.
struct RecordingActions final : SystemActions {
  std::vector<std::string> opened;
  void copy(const std::string&) override {}
  void open(const std::string& url) override { opened.push_back(url); }
  void openLanguageSettings() override {}
};

// A window over a model, with the adapter handed in after the view was made.
struct Screen {
  Screen(const QString& body, int width, int height) : scene(body, width, height) {
    // The recorder is put in before the view gets its adapter. The root item is then sized by hand
    // to the window, and the adapter comes last, so the view also has to cope with being created
    // without one.
    rig.rig.env.env.actions = &actions;
    scene.rootItem()->setSize({qreal(width), qreal(height)});
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  }
  // The first flush delivers model changes to the view and settle() lets the view react. The
  // second flush handles what that reaction sent back to the model. grab() draws a frame, so
  // positions read afterwards belong to the new state; its picture is not used here.
  void flush() {
    rig.flush();
    scene.settle();
    rig.flush();
    scene.grab();
  }
  // Expects exactly one visible item of that name. None or several is a test failure that does not
  // stop the test, and the result is then null, so callers that go on to use the item need an
  // ASSERT of their own.
  QQuickItem* shown(const char* name) {
    const auto items = scene.shownItems(name);
    EXPECT_EQ(items.size(), 1) << name;
    return items.size() == 1 ? items.front() : nullptr;
  }
  // A missing item gives "(missing)" instead of a crash, which then shows up in the failed
  // comparison.
  QString text(const char* name) {
    auto* item = shown(name);
    return item ? item->property("text").toString() : QStringLiteral("(missing)");
  }
  // Sends a real mouse click to the middle of the item, so whatever lies on top there gets it. The
  // item must not be null, because box() reads it at once. The flush at the end means callers can
  // check the effect straight away.
  void click(QQuickItem* item) {
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(item).center().toPoint());
    flush();
  }
  // The order of these members matters. They are destroyed from the bottom up, so the scene with
  // its views goes before the adapter and model it points to, and the recorder outlives the rig
  // that holds its address.
  RecordingActions actions;
  test::DesktopModelRig rig;
  test::Scene scene;
};

// ---- rules ------------------------------------------------------------------------------------------

TEST(NewLookRules, TheHerosCentredLineAndTheColumnsGap) {
  auto l = [](std::string_view s) { return std::string(s); };
  // While disconnected the line names the next step. Being signed out wins over a missing set-up:
  // the third case lacks both and asks to sign in. Connected and disconnecting leave the line
  // empty.
  const struct {
    const char* name;
    TunnelState shown;
    bool signedIn;
    bool hasConfig;
    const char* line;
  } cases[] = {
      {"disconnected, signed in, set up", TunnelState::of(Kind::disconnected), true, true, "Anyone can see your IP address"},
      {"disconnected, signed in, not set up", TunnelState::of(Kind::disconnected), true, false, "Tap Connect to finish setup"},
      {"disconnected, signed out", TunnelState::of(Kind::disconnected), false, false, "Tap Connect to sign in"},
      {"connecting", TunnelState::of(Kind::connecting), true, true, "Connecting securely\u2026"},
      {"connected", TunnelState::of(Kind::connected), true, true, ""},
      {"disconnecting", TunnelState::of(Kind::disconnecting), true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectStatus::Facts f;
    f.shown = c.shown;
    f.signedIn = c.signedIn;
    f.hasConfig = c.hasConfig;
    // The line is derived from the standard look's detail text together with the same facts, so
    // both are built from one f.
    EXPECT_EQ(NC::newLookLine(f, NC::detail(f, l)), c.line);
  }
  // The step lies exactly at 760: a height just below gets the small gap, 760 itself the large
  // one.
  EXPECT_EQ(NC::newLookGap(759.5), 10);
  EXPECT_EQ(NC::newLookGap(760), 14);
  // The new look's orb: 0.31 of the height between 200 and 248 when a width is given; without one the
  // standard rule holds.
  EXPECT_DOUBLE_EQ(NC::hero(844, false, false, 390, false, true).diameter, 248);
  // The three heights cover both limits and the range between: 844 × 0.31 is 261.64 and is cut to
  // 248, 700 gives 217 as it is, and 600 gives 186 and is raised to 200.
  EXPECT_DOUBLE_EQ(NC::hero(700, false, false, 390, false, true).diameter, 217);
  EXPECT_DOUBLE_EQ(NC::hero(600, false, false, 390, false, true).diameter, 200);
  EXPECT_DOUBLE_EQ(NC::hero(700, false, false, 0, false, true).diameter, NC::hero(700, false, false, 0, false).diameter);
  // The global switch is off by default, which is why the views below turn the look on through
  // their own property.
  EXPECT_FALSE(NewLook::on);
}

TEST(NewLookRules, TheIdentityRowAndTheHelpRows) {
  const struct {
    // An empty address counts as none: both give the general name "Wren account" with isEmail
    // false. The mark follows the method in the two cases with an address and is empty in the
    // others.
    std::optional<std::string> email;
    const char* method;
    const char* name;
    bool isEmail;
    const char* mark;
  } cases[] = {
      {std::string("user@example.org"), "google", "user@example.org", true, "google"},
      {std::string("user@example.org"), "apple", "user@example.org", true, "apple"},
      {std::string(""), "browser", "Wren account", false, ""},
      {std::nullopt, "email", "Wren account", false, ""},
      {std::nullopt, "Google", "Wren account", false, ""},
      {std::nullopt, "", "Wren account", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const auto id = AccountListLook::identity(c.email, c.method);
    EXPECT_EQ(id.name, c.name);
    EXPECT_EQ(id.isEmail, c.isEmail);
    EXPECT_EQ(id.mark, c.mark);
  }
  const auto rows = AccountListLook::rows(QStringLiteral("support@example.test"));
  // The two arrays run side by side, one entry for each row. A row has a chevron exactly when it
  // pushes a page, so "data" and "licenses" have one while "help", "privacy" and "terms" do not.
  const char* keys[] = {"help", "data", "privacy", "terms", "licenses"};
  const char* pushes[] = {"", "data", "", "", "licenses"};
  ASSERT_EQ(rows.size(), 5);
  for (int i = 0; i < 5; ++i) {
    const auto row = rows[i].toMap();
    EXPECT_EQ(row.value(QStringLiteral("key")).toString(), QLatin1String(keys[i]));
    EXPECT_EQ(row.value(QStringLiteral("push")).toString(), QLatin1String(pushes[i]));
    EXPECT_EQ(row.value(QStringLiteral("chevron")).toBool(), std::string(pushes[i]).size() > 0) << keys[i];
  }
  EXPECT_EQ(rows[0].toMap().value(QStringLiteral("sub")).toString(), QStringLiteral("support@example.test"));
}

// ---- the new-look column ----------------------------------------------------------------------------

const QString kConnect = QStringLiteral(
    "NarrowConnectView { width: parent ? parent.width : 0; height: parent ? parent.height : 0; look.newLook: true }");

void connectFor3Minutes(Screen& s) {
  // The start time is set before the state changes, so whoever reacts to the change already finds
  // a session that is three minutes old.
  s.rig.rig.tunnel.since = std::chrono::system_clock::now() - std::chrono::minutes(3);
  s.rig.rig.tunnel.setState(TunnelState::of(Kind::connected));
  s.flush();
}

TEST(NewLookColumn, ItsCardsInOrderWithTheirTexts) {
  Screen s(kConnect, 390, 800);
  s.rig.scene(ModelScene::signedIn);
  connectFor3Minutes(s);
  s.rig.model().setTunnelPingMs(79);
  s.flush();
  // No other column shows.
  EXPECT_TRUE(s.scene.shownItems("home_ip_line").isEmpty());
  EXPECT_TRUE(s.scene.shownItems("home_quiet_address").isEmpty());
  EXPECT_TRUE(s.scene.shownItems("home_server_tile").isEmpty());
  const char* order[] = {"home_hero_title", "newSession", "home_connection_group", "home_locations"};
  // Starts below zero so that a first item at the very top, at 0, still counts as lower than the
  // last one. Each later item must start strictly below the one before it.
  double last = -1;
  for (const char* name : order) {
    auto* item = s.shown(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_GT(box(item).top(), last) << name;
    last = box(item).top();
  }
  EXPECT_EQ(s.text("home_hero_title"), QStringLiteral("You\u2019re protected"));
  // Inside the connection card: the location card over the address card.
  auto* group = s.shown("home_connection_group");
  auto* location = s.shown("home_location_card");
  auto* address = s.shown("home_ip_address");
  // box() reads its item without a check, so all three have to exist before the comparisons.
  ASSERT_TRUE(group && location && address);
  EXPECT_TRUE(box(group).contains(box(location)));
  EXPECT_TRUE(box(group).contains(box(address)));
  EXPECT_LT(box(location).top(), box(address).top());
  EXPECT_GE(box(location).height(), 64);
  // Both cards use the same item names, so the lists hold the location card's text at 0 and the
  // address card's at 1. The size check comes first because the lines below index into the list.
  const auto titles = s.scene.shownItems("home_card_title");
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->property("text").toString(), QStringLiteral("Lithuania"));
  EXPECT_EQ(s.text("home_card_trailing"), QStringLiteral("Change"));
  const auto subs = s.scene.shownItems("home_card_sub");
  ASSERT_EQ(subs.size(), 2);
  EXPECT_EQ(subs[0]->property("text").toString(), QStringLiteral("Vilnius \u00b7 79 ms"));
  EXPECT_EQ(subs[1]->property("text").toString(), QStringLiteral("Your IP now"));
  // Compared with what the model holds and not with a fixed address, with the waiting text
  // standing in while no address is known.
  EXPECT_EQ(titles[1]->property("text").toString().toStdString(), s.rig.model().shownIP().value_or("Checking\u2026"));
  // The clock line shows the time alone.
  auto* session = s.shown("newSession");
  ASSERT_NE(session, nullptr);
  EXPECT_DOUBLE_EQ(session->height(), 28);
  // The chip row leaves the selected server out.
  auto* strip = s.shown("home_locations");
  ASSERT_NE(strip, nullptr);
  const auto chips = strip->property("cityChips").toList();
  ASSERT_EQ(chips.size(), 3);
  // "lt-1" is the server selected in this scene, so it must be missing from the three chips.
  for (const auto& chip : chips) EXPECT_NE(chip.toMap().value(QStringLiteral("id")).toString(), QStringLiteral("lt-1"));
  keep(s.scene, "new-column-connected");
  // Comes last so that it covers the whole test: any warning the scene gathered on the way counts
  // as a failure, even if every check above passed.
  for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
}

TEST(NewLookColumn, TheAddressCardPushesTheDetailsPageAndTheLocationCardOpensTheLocations) {
  Screen s(kConnect, 390, 800);
  s.rig.scene(ModelScene::signedIn);
  connectFor3Minutes(s);
  auto* address = s.shown("home_ip_address");
  ASSERT_NE(address, nullptr);
  // Shows that the page is not open beforehand, so that its presence after the click is the
  // click's doing.
  EXPECT_TRUE(s.scene.shownItems("connectionDetails").isEmpty());
  s.click(address);
  EXPECT_EQ(s.scene.shownItems("connectionDetails").size(), 1);
  QTest::keyClick(&s.scene.window(), Qt::Key_Escape);
  s.flush();
  EXPECT_TRUE(s.scene.shownItems("connectionDetails").isEmpty());

  // Puts the model on the connect tab first, because the check after the next click is that the
  // tab has changed to locations.
  s.rig.model().setTab(AppModel::Tab::connect);
  s.flush();
  auto* location = s.shown("home_location_card");
  ASSERT_NE(location, nullptr);
  s.click(location);
  EXPECT_EQ(s.rig.model().tab(), AppModel::Tab::locations);
  // The two cards lie in the same group, so a tap on the location must not reach the address card
  // and push its page too.
  EXPECT_TRUE(s.scene.shownItems("connectionDetails").isEmpty());
  for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
}

TEST(NewLookColumn, TheAddressBadgeHasTwoLooks) {
  Screen s(kConnect, 390, 800);
  s.rig.scene(ModelScene::signedIn);
  // A paused session still has its tunnel connected, yet its badge must look like that of a
  // disconnected one. Only connected and not paused counts as live.
  const struct {
    const char* name;
    bool connected;
    bool paused;
    bool live;
  } cases[] = {
      {"connected", true, false, true},
      {"paused", true, true, false},
      {"disconnected", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool dark : {false, true}) {
      test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      // Written on each pass, with nothing when the case is not paused, so a pause from the case
      // before cannot carry over. It ends five minutes ahead and therefore cannot run out during
      // the checks.
      s.rig.model().setPausedUntil(c.paused ? std::optional(std::chrono::system_clock::now() + std::chrono::minutes(5))
                                            : std::nullopt);
      if (c.connected) connectFor3Minutes(s);
      else s.rig.rig.tunnel.setState(TunnelState::of(Kind::disconnected));
      s.flush();
      auto* icon = s.shown("ip_badge_icon");
      auto* fill = s.shown("ip_badge_fill");
      ASSERT_TRUE(icon && fill);
      EXPECT_EQ(icon->property("icon").toString(), c.live ? QStringLiteral("lock") : QStringLiteral("tabLocations"));
      const QColor ink = icon->property("color").value<QColor>();
      EXPECT_TRUE(test::near(ink, test::token(c.live ? "mint" : "textDim", dark))) << ink.name().toStdString();
      QColor under = fill->property("color").value<QColor>();
      QColor want = test::token(c.live ? "mint" : "surfaceHi", dark);
      // The live badge uses the mint colour for both parts: solid for the icon and at 0.16 opacity
      // for the fill behind it. The other look has an opaque fill.
      if (c.live) want.setAlphaF(0.16);
      EXPECT_TRUE(test::near(under, want)) << under.name(QColor::HexArgb).toStdString();
      // Opacity is checked on its own with a small tolerance, which leaves room for rounding in
      // the stored colour.
      EXPECT_NEAR(under.alphaF(), c.live ? 0.16 : 1.0, 0.01);
      const auto subs = s.scene.shownItems("home_card_sub");
      ASSERT_EQ(subs.size(), 2);
      EXPECT_EQ(subs[1]->property("text").toString(), c.live ? QStringLiteral("Your IP now") : QStringLiteral("Current IP"));
    }
  }
  // The theme belongs to the shared root and not to this screen, so it is put back for the tests
  // that run afterwards.
  test::root().theme().setChoice(QStringLiteral("light"));
  for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
}

// ---- the account tab's list look --------------------------------------------------------------------

const QString kAccount = QStringLiteral(
    "AccountTabView { width: parent ? parent.width : 0; height: parent ? parent.height : 0; adapter: null; "
    "newLook: true }");

TEST(NewLookAccountList, SignedInItsRowsInOrderAndYourDataIsPushed) {
  Screen s(kAccount, 420, 1000);
  s.rig.scene(ModelScene::signedIn);
  s.flush();
  // The set-up row checked below depends on this: the scene is signed in but has no configuration
  // yet, so the row reads "Setting up this computer…" and offers no button to finish.
  ASSERT_FALSE(s.rig.model().hasConfig());
  EXPECT_TRUE(s.scene.shownItems("accountTabColumn").isEmpty());
  const char* order[] = {"account_identity", "numberRow", "account_setup_row", "account_devices",
                         "account_help", "account_your_data", "account_privacy", "account_terms",
                         "account_licenses", "account_sign_out"};
  double last = -1;
  for (const char* name : order) {
    auto* item = s.shown(name);
    ASSERT_NE(item, nullptr) << name;
    EXPECT_GT(box(item).top(), last) << name;
    last = box(item).top();
  }
  EXPECT_EQ(s.text("account_identity_name"), QStringLiteral("user@example.org"));
  // The expected label comes from the same rule that AccountText gives for the model's sign-in
  // method, so the check holds whichever method the scene uses.
  EXPECT_EQ(s.text("account_identity_method").toStdString(), AccountText::method(s.rig.model().signInMethod()).label);
  EXPECT_EQ(s.shown("account_devices")->property("sub").toString(), QStringLiteral("Up to 5"));
  EXPECT_EQ(s.shown("account_setup_row")->property("title").toString(), QStringLiteral("Setting up this computer\u2026"));
  EXPECT_TRUE(s.scene.shownItems("account_finish_setup").isEmpty());
  keep(s.scene, "account-list-signed-in");

  // "Help" opens a new mail; "Your data" pushes its page, which Escape closes.
  s.click(s.shown("account_help"));
  ASSERT_EQ(s.actions.opened.size(), 1);
  // rfind with position 0 can only match at the very start, so a result of 0 means the address
  // begins with "mailto:".
  EXPECT_EQ(s.actions.opened[0].rfind("mailto:", 0), 0u) << s.actions.opened[0];
  s.click(s.shown("account_your_data"));
  EXPECT_EQ(s.scene.shownItems("keep_page").size(), 1);
  // A pushed page takes the place of the list, so the row just tapped is no longer visible. After
  // Escape the page is gone and the row is back exactly once.
  EXPECT_TRUE(s.scene.shownItems("account_your_data").isEmpty());
  QTest::keyClick(&s.scene.window(), Qt::Key_Escape);
  s.flush();
  EXPECT_TRUE(s.scene.shownItems("keep_page").isEmpty());
  EXPECT_EQ(s.scene.shownItems("account_your_data").size(), 1);

  // A failed set-up turns the row amber and offers to finish it.
  s.rig.model().setSetupFailed(true);
  s.flush();
  EXPECT_EQ(s.shown("account_setup_row")->property("title").toString(), QStringLiteral("This computer isn\u2019t set up yet."));
  EXPECT_EQ(s.scene.shownItems("account_finish_setup").size(), 1);
  for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
}

TEST(NewLookAccountList, SignedOutTheSignInCardAndTheHelpRowsOnly) {
  Screen s(kAccount, 420, 900);
  s.rig.scene(ModelScene::signedOut);
  s.flush();
  EXPECT_EQ(s.scene.shownItems("signInCard").size(), 1);
  for (const char* name : {"account_identity", "numberRow", "account_devices", "account_sign_out"})
    EXPECT_TRUE(s.scene.shownItems(name).isEmpty()) << name;
  // Help, data and legal rows do not depend on an account, so they stay when the identity, number,
  // devices and sign-out rows are gone.
  for (const char* name : {"account_help", "account_your_data", "account_privacy", "account_terms", "account_licenses"})
    EXPECT_EQ(s.scene.shownItems(name).size(), 1) << name;
  s.click(s.shown("account_licenses"));
  // The row's disappearance shows that the licences page was pushed over the list, which has to
  // work without signing in.
  EXPECT_TRUE(s.scene.shownItems("account_licenses").isEmpty());
  for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
}

TEST(NewLookAccountList, TheTabKeepsItsStandardLookWithTheSwitchOff) {
  // Built without Screen, so neither the property nor an adapter is set. The view has to come up
  // on its defaults and show its standard column even with a null adapter.
  test::Scene scene(QStringLiteral("AccountTabView { width: 420; height: 800; adapter: null }"), 420, 800);
  EXPECT_FALSE(scene.rootItem()->property("newLook").toBool());
  EXPECT_EQ(scene.shownItems("accountTabColumn").size(), 1);
  EXPECT_TRUE(scene.shownItems("account_list").isEmpty());
}

TEST(NewLookGallery, DrawsInBothAppearances) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/NewLookGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  // Dark comes first and light last, so the shared root ends in the light appearance.
  for (bool dark : {true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // Samples a point four pixels in from the bottom right corner, where the page's plain
    // background is expected, and compares it with the base colour of the appearance just chosen.
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark))) << dark;
  }
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace newLookViewsTest
}  // namespace wren::ui
