// The narrow protection page in its two looks: the standard look's rows share their panel's surface
// with hairlines between them; the quiet look's panels are clear and each row stands on its own card,
// apart by a gap of the page's ground, the auto-connect place row on the auto-connect row's card.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace narrowProtectionLooksTest {
namespace {

QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Shown items that also have a height.
QList<QQuickItem*> visible(test::Scene& scene, const char* name) {
  QList<QQuickItem*> out;
  for (auto* item : scene.shownItems(name)) {
    if (item->height() > 0) out << item;
  }
  return out;
}

TEST(NarrowProtectionLooks, QuietSetsEachRowOnItsOwnCardStandardSharesThePanel) {
  for (bool dark : {false, true}) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (quiet ? " quiet" : " standard"));
      test::DesktopModelRig rig;
      rig.scene(ModelScene::signedIn);
      rig.model().setKillSwitch(true);
      rig.model().setAutoConnect(true);
      rig.flush();
      test::Scene scene(QStringLiteral("NarrowProtectionView { width: 390; height: 1000 }"), 390, 1000);
      test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
      auto* page = scene.rootItem();
      page->property("look").value<QObject*>()->setProperty("quiet", quiet);
      page->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
      rig.flush();
      scene.settle();
      const QImage frame = scene.grab().convertToFormat(QImage::Format_RGB32);
      const QColor base = test::token("base", dark);
      const QColor surface = test::token("surface", dark);
      ASSERT_FALSE(test::near(base, surface, 2)) << "the test needs the two grounds apart";

      // Signed in: kill switch, auto-connect, on demand, trackers; outside: the local network.
      const auto panels = visible(scene, "rowsPanel");
      ASSERT_EQ(panels.size(), 2);
      const auto cards = visible(scene, "rowCard");
      ASSERT_EQ(cards.size(), 4 + 1);
      EXPECT_EQ(visible(scene, quiet ? "rowGap" : "rowHairline").size(), 3);
      EXPECT_TRUE(visible(scene, quiet ? "rowHairline" : "rowGap").isEmpty());

      // Between the first two rows, left of where a hairline starts: the ground in the quiet look,
      // the panel's surface otherwise.
      const QRectF first = box(cards[0]);
      const QRectF second = box(cards[1]);
      const QPoint between(int(first.left()) + 30, int((first.bottom() + second.top()) / 2));
      EXPECT_TRUE(test::near(frame.pixelColor(between), quiet ? base : surface, 4)) << between.x() << "," << between.y();
      // Inside a row: the surface in both looks.
      EXPECT_TRUE(test::near(frame.pixelColor(int(first.center().x()), int(first.top()) + 4), surface, 4));
      // The auto-connect card holds its place row, so it is the tallest of the rows.
      EXPECT_GT(box(cards[1]).height(), box(cards[0]).height() + 20);
      EXPECT_TRUE(scene.takeWarnings().isEmpty());
    }
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

}  // namespace
}  // namespace narrowProtectionLooksTest
}  // namespace wren::ui
