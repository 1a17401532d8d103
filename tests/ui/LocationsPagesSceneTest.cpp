// The three pages drawn over models: what they show follows the view-models, clicks reach the model,
// the shield's ring turns only while every protection is on and motion is allowed and the page is
// shown, and nothing warns. The gallery of these pages draws in both appearances.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <functional>

#include "DesktopModelRig.h"
#include "GalleryRender.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace locationsPagesSceneTest {
namespace {

using Kind = TunnelState::Kind;

// The middle of an item in scene coordinates, which in a Qt Quick window are the window's own, so
// the result can go straight to QTest::mouseClick. The item must lie inside the window for the
// click to reach it.
QPoint centre(QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center().toPoint();
}

// Sends one key click per character to whatever has the focus, so the caller focuses the field
// first. toLatin1 turns a character outside Latin-1 into 0, so only Latin-1 text can be typed this
// way.
void type(QWindow& window, const QString& text) {
  for (QChar c : text) QTest::keyClick(&window, c.toLatin1());
}

// QML source for a page of the given type that fills its parent. The parent checks keep the
// bindings valid while there is no parent yet. The adapter starts as null and each test sets it on
// the root item once the scene exists, because a C++ pointer cannot be written into the source
// text.
QString page(const char* type) {
  return QStringLiteral("%1 { objectName: \"page\"; width: parent ? parent.width : 0; "
                        "height: parent ? parent.height : 0; adapter: null; title: \"Page\" }")
      .arg(QString::fromLatin1(type));
}

// Repeater delegates hang in the visual tree, not always under their creator's objects.
void walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
  // Visits an item before its children, and siblings in childItems() order, so a search that keeps
  // its first hit gets the outermost one.
  visit(item);
  for (auto* child : item->childItems()) walk(child, visit);
}

// Matches the start of the class name because the QML engine appends a generated suffix to the
// names of QML types. isVisible() is also false when an ancestor is hidden, so only items in a
// visible branch count.
QList<QQuickItem*> visibleNamed(QQuickItem* root, const QString& className) {
  QList<QQuickItem*> out;
  walk(root, [&](QQuickItem* item) {
    if (QString::fromLatin1(item->metaObject()->className()).startsWith(className) && item->isVisible())
      out.push_back(item);
  });
  return out;
}

// Finds the first item with this name in the visual tree, or null. The walk does not stop at a
// hit; the check on found keeps later ones from replacing it.
QQuickItem* visual(QQuickItem* root, const QString& objectName) {
  QQuickItem* found = nullptr;
  walk(root, [&](QQuickItem* item) {
    if (!found && item->objectName() == objectName) found = item;
  });
  return found;
}

TEST(LocationsPageScene, CardsHeroAndAClickOverASignedInModel) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(page("LocationsPage"), 900, 800);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  scene.grab();
  EXPECT_EQ(scene.item("heroTitle")->property("text").toString(), QStringLiteral("Lithuania"));
  EXPECT_FALSE(scene.item("connectedBadge")->isVisible());
  EXPECT_TRUE(scene.item("heroConnect")->isVisible());
  EXPECT_TRUE(scene.item("refreshPing")->isVisible());
  const auto cards = visibleNamed(scene.rootItem(), QStringLiteral("LocationCard"));
  ASSERT_EQ(cards.size(), 4);
  for (auto* card : cards) {
    const bool offline = !card->property("online").toBool();
    // The drawn opacity must agree with the 0.72 that LocationCards::opacity gives an offline
    // card.
    EXPECT_DOUBLE_EQ(card->opacity(), offline ? 0.72 : 1.0);
  }
  rig.rig.tunnel.setState(TunnelState::of(Kind::connected));
  // The change has to travel from the tunnel through the adapter to the page's bindings, so it is
  // announced, flushed and settled before the badge is read.
  rig.adapter->noteChange();
  rig.flush();
  scene.settle();
  EXPECT_TRUE(scene.item("connectedBadge")->isVisible());
  EXPECT_FALSE(scene.item("heroConnect")->isVisible());

  // A click on the Tokyo card while connected switches there.
  QQuickItem* tokyo = nullptr;
  // The cards are looked up again because the update may have rebuilt the delegates, which would
  // leave the earlier pointers dangling.
  for (auto* card : visibleNamed(scene.rootItem(), QStringLiteral("LocationCard")))
    if (card->property("card").toMap().value(QStringLiteral("id")).toString() == QStringLiteral("jp-1")) tokyo = card;
  ASSERT_NE(tokyo, nullptr);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(tokyo));
  rig.flush();
  EXPECT_EQ(rig.model().tab(), AppModel::Tab::connect);
  EXPECT_EQ(rig.model().selectedServerId(), std::optional<std::string>("jp-1"));
}

// The page's pings (one when it shows, a forced one every five minutes) run only while its window is
// shown and not minimised.
TEST(LocationsPageScene, PingsStopWhileTheWindowIsHiddenOrMinimised) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(page("LocationsPage"), 900, 800);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  QObject* look = nullptr;
  // The page creates its look itself, so the test finds it in the object tree by its full C++
  // class name and reads it through properties.
  for (auto* child : scene.rootItem()->findChildren<QObject*>())
    if (QLatin1String(child->metaObject()->className()) == QLatin1String("wren::ui::LocationsLook")) look = child;
  ASSERT_NE(look, nullptr);
  EXPECT_TRUE(look->property("active").toBool());
  QWindow& window = scene.window();
  // Each case leaves and then restores the window, so the second begins with a shown window and
  // active true again. The lambdas hold the window by reference, which the scene keeps alive for
  // the whole test.
  const struct {
    const char* name;
    std::function<void()> leave, restore;
  } cases[] = {
      {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
      {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
  };
  for (const auto& c : cases) {
    c.leave();
    // The window system reports these changes in its own time, so the check polls for up to ten
    // seconds and goes on as soon as the value turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !look->property("active").toBool(); }, 10000)) << c.name;
    c.restore();
    EXPECT_TRUE(QTest::qWaitFor([&] { return look->property("active").toBool(); }, 10000)) << c.name;
  }
}

TEST(LocationsPageScene, TypingSearchesAndHidesTheChips) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(page("LocationsPage"), 900, 800);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  EXPECT_TRUE(scene.item("regionChips")->isVisible());
  // The typed keys go to the focused item; without this the search text would stay empty.
  scene.item("locationSearch")->forceActiveFocus();
  type(scene.window(), QStringLiteral("Frank"));
  scene.settle();
  EXPECT_FALSE(scene.item("regionChips")->isVisible());
  EXPECT_TRUE(scene.item("clearSearch")->isVisible());
  // Only Frankfurt matches "Frank", which leaves one of the four cards; clearing the field brings
  // all four back.
  EXPECT_EQ(visibleNamed(scene.rootItem(), QStringLiteral("LocationCard")).size(), 1);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("clearSearch")));
  scene.settle();
  EXPECT_EQ(scene.item("locationSearch")->property("text").toString(), QString());
  EXPECT_EQ(visibleNamed(scene.rootItem(), QStringLiteral("LocationCard")).size(), 4);
}

TEST(ProtectionPageScene, TheRingTurnsOnlyWhenAllAreOnMotionIsAllowedAndItIsShown) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);  // the sample account blocks trackers
  // Together with tracker blocking these make three of three, the state in which the ring may
  // turn.
  rig.model().setKillSwitch(true);
  rig.model().setAutoConnect(true);
  rig.flush();
  // The theme belongs to test::root(), not to this test's rig, so the flag is set here explicitly
  // and not assumed. It is false again before the test ends.
  auto& theme = test::root().theme();
  theme.setReduceMotion(false);
  test::Scene scene(page("ProtectionPage"), 900, 800);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  scene.grab();
  auto* emblem = scene.item("shieldEmblem");
  EXPECT_EQ(scene.item("protectionTitle")->property("text").toString(), QStringLiteral("Fully protected"));
  EXPECT_TRUE(emblem->property("turning").toBool());
  EXPECT_FALSE(scene.item("protectionFixWide")->isVisible());

  theme.setReduceMotion(true);
  scene.settle();
  EXPECT_FALSE(emblem->property("turning").toBool()) << "reduce motion keeps the ring still";
  theme.setReduceMotion(false);
  scene.settle();
  EXPECT_TRUE(emblem->property("turning").toBool());

  scene.rootItem()->setVisible(false);
  scene.settle();
  EXPECT_FALSE(emblem->property("turning").toBool()) << "hidden, nothing turns";
  // The page has to be shown again before the next step. If it stayed hidden, the ring would be
  // still for that reason, and the check after switching auto-connect off would prove nothing.
  scene.rootItem()->setVisible(true);
  scene.settle();

  rig.model().setAutoConnect(false);
  rig.flush();
  scene.settle();
  EXPECT_FALSE(emblem->property("turning").toBool());
  EXPECT_EQ(scene.item("protectionTitle")->property("text").toString(), QStringLiteral("2 of 3 protections on"));
  EXPECT_TRUE(scene.item("protectionFixWide")->isVisible()) << "900 wide: the fix sits at the row's end";
  // The fix button turns on the protection that is missing, here auto-connect.
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("protectionFixWide")));
  rig.flush();
  EXPECT_TRUE(rig.model().autoConnect());
}

TEST(ProtectionPageScene, ClickingATileSwitchWritesTheModel) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  // Starts from off, so the click has a change to make whatever the sample scene holds.
  rig.model().setOnDemand(false);
  rig.flush();
  test::Scene scene(page("ProtectionPage"), 720, 900);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  // The tiles share the name tileSwitch for their switches, so the search starts at the tile and
  // not at the page.
  auto* toggle = visual(scene.item("onDemandTile"), QStringLiteral("tileSwitch"));
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(toggle));
  rig.flush();
  EXPECT_TRUE(rig.model().onDemand());
  // Cleared so that the count covers only the click on the trackers tile. That switch is checked
  // by the request it sends, while the on-demand switch above is checked by the model's value.
  rig.rig.api.calls.clear();
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(visual(scene.item("trackersTile"), QStringLiteral("tileSwitch"))));
  rig.flush();
  EXPECT_EQ(std::count(rig.rig.api.calls.begin(), rig.rig.api.calls.end(), "setDnsBlocking"), 1);
}

TEST(ProtectionPageScene, NarrowPutsTheFixUnderTheChipsAndThePickerLocksWhileOn) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setAutoConnect(false);
  // Connecting is enough to lock the packet size; the tunnel need not be up yet.
  rig.rig.tunnel.setState(TunnelState::of(Kind::connecting));
  rig.flush();
  // At 560 the fix moves below the chips, while the 900 of the ring test keeps it at the end of
  // the row. Exactly one of the two buttons is visible in each layout.
  test::Scene scene(page("ProtectionPage"), 560, 900);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  EXPECT_TRUE(scene.item("protectionFixNarrow")->isVisible());
  EXPECT_FALSE(scene.item("protectionFixWide")->isVisible());
  EXPECT_EQ(scene.item("shieldEmblem")->width(), 64);
  EXPECT_FALSE(scene.item("packetSizeCard")->isVisible());
  // Emits the button's clicked signal directly, so opening the section does not depend on where
  // the button lies in the window. The card is hidden before and shown after; its picker is then
  // visible but disabled.
  QMetaObject::invokeMethod(scene.item("connectionSettings"), "clicked");
  scene.settle();
  EXPECT_TRUE(scene.item("packetSizeCard")->isVisible());
  EXPECT_TRUE(scene.item("packetLockedTag")->isVisible());
  EXPECT_FALSE(scene.item("packetSizePicker")->isEnabled());
}

TEST(SplitTunnelPageScene, ReturnAddsARowAndARefusalShowsUnderTheField) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  test::Scene scene(page("SplitTunnelPage"), 800, 800);
  scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle();
  EXPECT_TRUE(scene.item("skipEmpty")->isVisible());
  EXPECT_FALSE(scene.item("killSwitchCard")->isVisible());
  EXPECT_FALSE(scene.item("skipAdd")->isEnabled());
  auto* field = scene.item("skipField");
  field->forceActiveFocus();
  type(scene.window(), QStringLiteral("bank.example.com"));
  EXPECT_TRUE(scene.item("skipAdd")->isEnabled());
  // Return does what the add button would: the entry reaches the model, the field empties and the
  // focus stays. The next entry relies on that, as it is typed without focusing the field again.
  QTest::keyClick(&scene.window(), Qt::Key_Return);
  rig.flush();
  scene.settle();
  EXPECT_EQ(rig.model().skipList(), std::vector<std::string>{"bank.example.com"});
  EXPECT_EQ(field->property("text").toString(), QString());
  EXPECT_TRUE(field->hasActiveFocus());
  EXPECT_EQ(scene.item("skipCount")->property("text").toString(), QStringLiteral("1 skips the VPN"));
  ASSERT_NE(visual(scene.rootItem(), QStringLiteral("skipEntry")), nullptr);
  EXPECT_EQ(visual(scene.rootItem(), QStringLiteral("skipEntry"))->property("text").toString(),
            QStringLiteral("bank.example.com"));

  type(scene.window(), QStringLiteral("10.0.0.0/7"));
  QTest::keyClick(&scene.window(), Qt::Key_Return);
  scene.settle();
  EXPECT_TRUE(scene.item("skipError")->isVisible());
  EXPECT_EQ(scene.item("skipError")->property("text").toString(), QStringLiteral("That range is too wide. Use /8 or smaller"));
  QTest::keyClick(&scene.window(), Qt::Key_Backspace);
  scene.settle();
  EXPECT_FALSE(scene.item("skipError")->isVisible()) << "typing removes the message";

  // The refused range added no row, so the first skipRemove found belongs to bank.example.com and
  // the list ends up empty.
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(visual(scene.rootItem(), QStringLiteral("skipRemove"))));
  rig.flush();
  scene.settle();
  EXPECT_TRUE(rig.model().skipList().empty());
  EXPECT_TRUE(scene.item("skipEmpty")->isVisible());

  rig.model().setKillSwitch(true);
  rig.flush();
  scene.settle();
  EXPECT_TRUE(scene.item("killSwitchCard")->isVisible());
}

TEST(LocationsGallery, RendersInBothAppearances) {
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/LocationsGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  for (bool dark : {true, false}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    // RGB32 carries no alpha, so the pixel below is compared by its colour alone.
    QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    // Four pixels in from the bottom right corner the frame shows bare background, which must be
    // the "base" colour of the appearance just switched to. A switch that left the old colours in
    // place would fail here.
    EXPECT_TRUE(test::near(frame.pixelColor(frame.width() - 4, frame.height() - 4), test::token("base", dark)));
  }
  // Read after both rounds, so a QML warning from either appearance fails the test and its text is
  // printed.
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(u'\n').toStdString();
}

}  // namespace
}  // namespace locationsPagesSceneTest
}  // namespace wren::ui
