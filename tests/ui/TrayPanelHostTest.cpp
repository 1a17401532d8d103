// The snapshot tool's tray panel hosts: each panel picture of the standard run is made as the tool
// makes it, over the tool's own model, and shows the whole panel down to its account row and footer
// (a planned height shorter than the panel once cut them off).
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "support/TempDir.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/snapshot/SnapshotFixture.h"
#include "ui/snapshot/SnapshotPlan.h"
#include "ui/snapshot/SnapshotRun.h"
#include "ui/tray/TrayPanelModel.h"

namespace wren::ui {
namespace trayPanelHostTest {
namespace {

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

TEST(TrayPanelHost, ThePlannedHostsShowTheAccountRowAndTheFooter) {
  ::wren::test::TempDir work;
  Snapshot::Fixture fixture(work.path());
  fixture.settle();
  QQmlEngine engine;
  test::root().install(engine);
  int panels = 0;
  for (const auto& shot : Snapshot::standardShots({1040, 780})) {
    if (shot.view != Snapshot::View::panel) continue;
    SCOPED_TRACE(shot.file);
    ++panels;
    TrayPanelModel panel;
    panel.setAdapter(&fixture.adapter());
    const auto host = Snapshot::hostSource(shot, fixture.adapter(), &panel);
    QQmlComponent component(&engine, host.source);
    std::unique_ptr<QObject> made(component.createWithInitialProperties(host.properties));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    for (int i = 0; i < 5; ++i) {
      fixture.settle();
      QTest::qWait(10);
    }
    EXPECT_EQ(window->width(), int(shot.size.width));
    EXPECT_GE(window->height(), int(shot.size.height)) << "the planned height is the least";
    const QRectF inside(0, 0, window->width(), window->height());
    for (const char* name : {"panelAccount", "panelFooter"}) {
      auto* item = window->findChild<QQuickItem*>(QLatin1String(name));
      ASSERT_NE(item, nullptr) << name;
      EXPECT_TRUE(item->isVisible()) << name << ": the snapshot model is signed in";
      EXPECT_TRUE(inside.contains(sceneRect(item))) << name << " at " << sceneRect(item).bottom() << " in a host "
                                                    << window->height() << " high";
    }
    panel.setAdapter(nullptr);
  }
  EXPECT_EQ(panels, 4) << "a panel and an open panel for each scheme";
}

}  // namespace
}  // namespace trayPanelHostTest
}  // namespace wren::ui
