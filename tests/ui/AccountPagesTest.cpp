// The account section's pages drawn over models in each state, light and dark, in one and two
// columns, without a QML warning; and driven by the mouse: the pushed devices and licences pages, the
// two-tap removal through the cards, a tap beside them disarming, the device-limit page's narrow form.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"
#include "ui/account/DevicesLook.h"

namespace wren::ui {
namespace accountPagesTest {
namespace {

// An item's own position is relative to its parent. Mapping to the scene lets items from different
// parts of the tree be compared and gives positions a mouse event can use.
QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
QPoint centre(QQuickItem* item) { return box(item).center().toPoint(); }

// The adapter starts as null and is set by `PageRig` once the item exists, so the page has to load
// without one and follow the change.
const QString kAccountPage = QStringLiteral(R"(
    Item {
        property ModelAdapter adapter: null
        AccountPage { objectName: "page"; anchors.fill: parent; adapter: parent.adapter; title: "Account" }
    })");

// Every visible item of that name, in the order of the tree.
QList<QQuickItem*> visible(test::Scene& scene, const char* name) { return scene.shownItems(name); }

// `rig` is declared before `scene`, so the QML items are destroyed first, while the adapter they
// are bound to is still alive.
struct PageRig {
  PageRig(ModelScene s, int width, bool dark, const QString& body = kAccountPage) : scene(body, width, 700) {
    rig.scene(s);
    // The theme belongs to the root that all tests share, so the choice outlasts this rig. Tests
    // that use dark set light again at their end.
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    scene.rootItem()->setSize({double(width), 700});
    // Set last, when the model, the theme and the size are in place, so the page first binds to
    // the state under test. The pointer is only lent: `rig` keeps ownership.
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    flush();
  }
  // Model work runs first, then the scene reacts to it. Showing a page can itself start requests,
  // so the model is flushed again, and the grab draws a frame with the result. Tests call this
  // after each change or click, before they look for items.
  void flush() {
    rig.flush();
    scene.settle();
    rig.flush();
    scene.grab();
  }
  test::DesktopModelRig rig;
  test::Scene scene;
};

TEST(AccountPages, EveryStateInBothAppearancesAndBothLayouts) {
  struct Case {
    ModelScene scene;
    const char* shown;
    const char* hidden;
  };
  // Each row names an item that must be visible and one that must not, which tells the signed-in
  // page from the signed-out tab.
  const Case cases[] = {
      {ModelScene::signedIn, "wideAccountPage", "accountTab"},
      {ModelScene::setupFailed, "finishSetup", "accountTab"},
      {ModelScene::devices, "devicesCard", "accountTab"},
      {ModelScene::signedOut, "accountTab", "wideAccountPage"},
  };
  for (bool dark : {false, true}) {
    // One rig serves all eight steps of an appearance (two widths by four scenes), so the page is
    // also tested while it changes from one state to the next, not only when freshly made.
    PageRig r(ModelScene::signedOut, 1100, dark);
    for (int width : {600, 1100}) {
      for (const auto& c : cases) {
        r.rig.scene(c.scene);
        // The window and the root item both get the new width, so that the grabbed frame and the
        // page's layout agree.
        r.scene.window().resize(width, 700);
        r.scene.rootItem()->setSize({double(width), 700});
        r.flush();
        SCOPED_TRACE(std::string(c.shown) + (dark ? " dark " : " light ") + std::to_string(width));
        EXPECT_FALSE(visible(r.scene, c.shown).isEmpty());
        EXPECT_TRUE(visible(r.scene, c.hidden).isEmpty());
        const QImage frame = r.scene.grab().convertToFormat(QImage::Format_RGB32);
        // A point near the lower left corner, where the page's background shows. It must have the
        // base colour of the chosen appearance, with a small tolerance.
        EXPECT_TRUE(test::near(frame.pixelColor(2, frame.height() - 3), test::token("base", dark), 4));
        if (c.scene == ModelScene::signedOut) {
          // Compares two truths: at 600 the two-column item must be absent, at 1100 it must be
          // there. The next two checks work the same way.
          EXPECT_EQ(visible(r.scene, "accountTabTwoColumns").isEmpty(), width < 760);
          EXPECT_EQ(visible(r.scene, "devicePanel").isEmpty(), width < 760) << "this computer: two columns only";
          EXPECT_EQ(visible(r.scene, "versionLine").isEmpty(), width >= 760) << "the version: one column only";
        } else {
          // The cards: two columns from a 680-point column (the page less 48 points, at most 820).
          auto* settings = visible(r.scene, "settingsCard").value(0);
          auto* devicesCard = visible(r.scene, "devicesCard").value(0);
          // `value(0)` gives null for an empty list, so a missing card ends the test here and not
          // in `box`.
          ASSERT_TRUE(settings && devicesCard);
          // 728 is 680 plus the 48 points of margin. At 1100 the column is 1052, cut to 820, so
          // the cards stand side by side with level tops; at 600 it is 552, so the settings come
          // below the devices.
          if (width >= 728) EXPECT_NEAR(box(settings).top(), box(devicesCard).top(), 0.5);
          else EXPECT_GT(box(settings).top(), box(devicesCard).bottom());
        }
      }
    }
  }
  // Puts back the shared theme, which the last round left dark.
  test::root().theme().setChoice(QStringLiteral("light"));
}

// The signed-out tab drawn over a signed-in model (as the snapshot and narrow runs may): the identity
// card in the sign-in card's place; the delete button after the help panel, in one column after the
// sign-out bar and before the version line.
TEST(AccountPages, TheAccountTabsSignedInFormInBothLayouts) {
  // Draws the tab directly, without the page that would choose between it and the signed-in page.
  // Only so can the tab be seen over a signed-in model.
  const QString tabOnly = QStringLiteral(R"(
    Item {
        property ModelAdapter adapter: null
        AccountTabView { anchors.fill: parent; adapter: parent.adapter }
    })");
  for (ModelScene state : {ModelScene::signedOut, ModelScene::signedIn}) {
    for (int width : {600, 1100}) {
      const bool signedIn = state == ModelScene::signedIn;
      SCOPED_TRACE(std::string(signedIn ? "signed in " : "signed out ") + std::to_string(width));
      PageRig r(state, width, false, tabOnly);
      r.scene.window().resize(width, 700);
      r.flush();
      EXPECT_EQ(visible(r.scene, "identityCard").isEmpty(), !signedIn);
      EXPECT_EQ(visible(r.scene, "signInCard").isEmpty(), signedIn);
      auto* help = visible(r.scene, "helpPanel").value(0);
      ASSERT_TRUE(help);
      auto* remove = visible(r.scene, "deleteAccountButton").value(0);
      auto* signOut = visible(r.scene, "account_sign_out").value(0);
      auto* version = visible(r.scene, "versionLine").value(0);
      // Signed out there is nothing to delete or leave, so both buttons must be absent and the
      // positions below do not apply.
      if (!signedIn) {
        EXPECT_FALSE(remove);
        EXPECT_FALSE(signOut);
        continue;
      }
      ASSERT_TRUE(remove);
      // Half a point is allowed here and below, because layouts can place items at fractions of a
      // point.
      EXPECT_GE(box(remove).top(), box(help).bottom() - 0.5);
      EXPECT_NEAR(box(remove).left(), box(help).left(), 0.5);
      if (width >= 760) {
        EXPECT_FALSE(signOut) << "two columns have no sign-out bar";
        EXPECT_FALSE(version);
      } else {
        ASSERT_TRUE(signOut && version);
        // The gaps are exact: a help panel that ends at 500 puts the sign-out bar at 524, and the
        // delete button starts 8 below the end of that bar.
        EXPECT_NEAR(box(signOut).top(), box(help).bottom() + 24, 0.5);
        EXPECT_NEAR(box(remove).top(), box(signOut).bottom() + 8, 0.5);
        EXPECT_GE(box(version).top(), box(remove).bottom() - 0.5);
      }
      EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
    }
  }
}

TEST(AccountPages, TheUsersAddressIsShownAsItIs) {
  PageRig r(ModelScene::signedIn, 1000, false);
  // The address is a phrase that could also be a button's label. It must come through as data,
  // unchanged.
  r.rig.model().setAccount(Account{"4729105538216604", std::string("Sign out"), 5, false, false});
  r.flush();
  auto* title = visible(r.scene, "profileTitle").value(0);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Sign out"));
  // QML text detects its format by default, so an address that looks like markup would be drawn as
  // rich text. Plain text shows its characters as they are.
  EXPECT_EQ(title->property("textFormat").toInt(), int(Qt::PlainText));
  auto* number = visible(r.scene, "accountNumber").value(0);
  ASSERT_TRUE(number);
  // The number is wrapped in a left-to-right isolate (U+2066 to U+2069), which keeps the groups of
  // digits in order inside right-to-left text.
  EXPECT_TRUE(number->property("text").toString().contains(QStringLiteral("\u20664729 1055 3821 6604\u2069")));
}

// Opens the devices page as a user does: a click on the account page's devices row.
void openDevicesPage(PageRig& r) {
  // The page asks for the list when it opens. The fake server is given the model's own devices
  // first, so that its answer matches what the scene set up. The model must already hold device
  // slots here.
  r.rig.rig.api.devicesValue = *r.rig.model().deviceSlots();
  auto* row = visible(r.scene, "devicesRow").value(0);
  ASSERT_TRUE(row);
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(row));
  r.flush();
  ASSERT_FALSE(visible(r.scene, "devicesPage").isEmpty());
}

TEST(AccountPages, DevicesOpenRemoveWithTwoClicksAndCloseWithEscape) {
  PageRig r(ModelScene::devices, 1000, false);
  openDevicesPage(r);
  // A failed ASSERT inside the helper only leaves the helper, so the test has to stop by itself.
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_GE(r.rig.rig.api.count("devices"), 1u) << "the page asks for the list when shown";

  auto removes = visible(r.scene, "removeDevice");
  // Fatal, because the click below takes the first element.
  ASSERT_EQ(removes.size(), 1);
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(removes[0]));
  r.flush();
  // The page's own look object tells whether a removal is armed, which the click count alone would
  // not show.
  auto* look = visible(r.scene, "devicesPage").value(0)->findChild<DevicesLook*>();
  ASSERT_TRUE(look);
  EXPECT_TRUE(look->armed().has_value());
  // A click beside the cards disarms; the next two clicks remove.
  auto* count = visible(r.scene, "devices_count").value(0);
  ASSERT_TRUE(count);
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(count));
  r.flush();
  EXPECT_FALSE(look->armed().has_value());
  // The first click only armed the removal and the click beside it cancelled that, so no request
  // has gone out yet.
  EXPECT_TRUE(r.rig.rig.api.replaced.empty());
  // Looked up again after each flush, since an update of the list can replace the cards and leave
  // the old pointers dangling.
  removes = visible(r.scene, "removeDevice");
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(removes[0]));
  r.flush();
  removes = visible(r.scene, "removeDevice");
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(removes[0]));
  r.flush();
  // The whole list is compared: one request, for device 2, out of the three clicks on the button.
  EXPECT_EQ(r.rig.rig.api.replaced, (std::vector<std::int64_t>{2}));

  // Escape closes only the pushed page: the account page must be visible again beneath it.
  QTest::keyClick(&r.scene.window(), Qt::Key_Escape);
  r.flush();
  EXPECT_TRUE(visible(r.scene, "devicesPage").isEmpty());
  EXPECT_FALSE(visible(r.scene, "wideAccountPage").isEmpty());
}

TEST(AccountPages, DevicesRefreshByTheButtonAndF5) {
  PageRig r(ModelScene::devices, 1000, false);
  openDevicesPage(r);
  if (::testing::Test::HasFatalFailure()) return;
  // The count so far is the base for the exact steps below, so it does not matter if opening the
  // page asked more than once.
  const auto shown = r.rig.rig.api.count("devices");
  EXPECT_GE(shown, 1u);
  auto* refresh = visible(r.scene, "devicesRefresh").value(0);
  ASSERT_TRUE(refresh);
  QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(refresh));
  r.flush();
  EXPECT_EQ(r.rig.rig.api.count("devices"), shown + 1) << "the button asks for the list again";
  QTest::keyClick(&r.scene.window(), Qt::Key_F5);
  r.flush();
  EXPECT_EQ(r.rig.rig.api.count("devices"), shown + 2) << "F5 asks for the list again";
  // The page stays up and still lists the devices.
  EXPECT_FALSE(visible(r.scene, "devicesPage").isEmpty());
  EXPECT_FALSE(visible(r.scene, "removeDevice").isEmpty());
  // Checked at the end, so it covers the opening and both refreshes.
  EXPECT_TRUE(r.scene.takeWarnings().isEmpty());
}

TEST(AccountPages, LicencesShowTheNoticesAndTheCloseButtonLeaves) {
  for (bool dark : {false, true}) {
    PageRig r(ModelScene::signedOut, 1000, dark);
    auto* row = visible(r.scene, "licensesRow").value(0);
    ASSERT_TRUE(row);
    QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(row));
    r.flush();
    ASSERT_FALSE(visible(r.scene, "licensesPage").isEmpty());
    const auto notices = visible(r.scene, "noticeText");
    ASSERT_FALSE(notices.isEmpty());
    // The first notice is a font licence, and its text is drawn in a fixed-pitch font.
    EXPECT_TRUE(notices.front()->property("text").toString().contains(QStringLiteral("Open Font License")));
    EXPECT_TRUE(notices.front()->property("font").value<QFont>().fixedPitch());
    QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(visible(r.scene, "closeButton").value(0)));
    r.flush();
    EXPECT_TRUE(visible(r.scene, "licensesPage").isEmpty());
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(AccountPages, DeviceLimitPageWideAndNarrow) {
  // The Repeater has no items until the adapter is set, so the view is never created with a null
  // one. With `loadOnShow` off, the test itself supplies the devices.
  const QString body = QStringLiteral(R"(
    Item {
        property ModelAdapter adapter: null
        id: holder
        Repeater {
            model: holder.adapter !== null ? 1 : 0
            DeviceLimitView { width: holder.width; height: holder.height; adapter: holder.adapter; loadOnShow: false }
        }
    })");
  for (int width : {200, 900}) {
    // The narrow run is dark and the wide one light, so two runs cover both layouts and both
    // appearances.
    PageRig r(ModelScene::noticeDeviceLimit, width, width < 500, body);
    DeviceSlots slots;
    slots.limit = 2;
    slots.used = 2;
    slots.atLimit = true;
    // Both places are taken. Device 1 is this computer, which the page must not offer to replace,
    // so device 2 is the only row. The two dates also differ in form, one with a time and one
    // without.
    slots.devices = {{1, "ThinkPad", "linux", "2026-01-03T10:00:00Z", true}, {2, "Pixel 8", "android", "2025-11-20", false}};
    r.rig.model().setDeviceSlots(slots);
    r.flush();
    auto rows = visible(r.scene, "replaceDevice");
    ASSERT_EQ(rows.size(), 1) << "this computer is not offered";
    auto* badge = visible(r.scene, "deviceCountBadge").value(0);
    ASSERT_TRUE(badge);
    if (width < 500) EXPECT_LT(box(badge).left(), 40) << "narrow: the badge under the lockup";
    else EXPECT_GT(box(badge).left(), 400);
    QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(rows[0]));
    r.flush();
    EXPECT_TRUE(r.rig.rig.api.replaced.empty()) << "one click replaces nothing";
    // The row is looked up again, as the first click may have changed it. This second click is the
    // one that sends the request.
    QTest::mouseClick(&r.scene.window(), Qt::LeftButton, {}, centre(visible(r.scene, "replaceDevice").value(0)));
    r.flush();
    EXPECT_EQ(r.rig.rig.api.replaced, (std::vector<std::int64_t>{2}));
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

}  // namespace
}  // namespace accountPagesTest
}  // namespace wren::ui

namespace wren::ui {
namespace accountPagesTest {
namespace {

// The shell makes the account section's page when the section is chosen, signed in or out.
TEST(AccountPages, TheShellShowsTheAccountSection) {
  // As with the device-limit view, the Repeater delays the shell until there is an adapter to give
  // it.
  const QString body = QStringLiteral(R"(
    Item {
        id: holder
        property ModelAdapter adapter: null
        Repeater {
            model: holder.adapter !== null ? 1 : 0
            Shell { width: holder.width; height: holder.height; adapter: holder.adapter }
        }
    })");
  for (ModelScene s : {ModelScene::signedIn, ModelScene::signedOut}) {
    PageRig r(s, 1000, false, body);
    // The section is chosen after the shell exists, and the flush lets its page be made before the
    // lookup. The outer page is the same in both states; only what it holds differs.
    r.rig.adapter->setTab(ModelAdapter::Account);
    r.flush();
    EXPECT_FALSE(visible(r.scene, "accountPage").isEmpty());
    EXPECT_FALSE(visible(r.scene, s == ModelScene::signedIn ? "wideAccountPage" : "accountTab").isEmpty());
  }
}

}  // namespace
}  // namespace accountPagesTest
}  // namespace wren::ui
