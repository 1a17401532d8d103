// The privacy disclosure: what it lists, that it follows the model's flag, that Continue is its only
// way out, and how its column fits the window.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/disclosure/DisclosureLook.h"

namespace wren::ui {
namespace disclosureTest {
namespace {

TEST(Disclosure, ListsTheAccountAndTheDevice) {
  const QVariantList items = DisclosureLook::items();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Your account"));
  EXPECT_EQ(items[0].toMap().value(QStringLiteral("detail")).toString(),
            QStringLiteral("The email address you sign in with."));
  EXPECT_EQ(items[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("This device"));
  EXPECT_TRUE(items[1]
                  .toMap()
                  .value(QStringLiteral("detail"))
                  .toString()
                  .startsWith(QString::fromUtf8("The device type (for example \u201CLinux computer\u201D)")));
}

TEST(Disclosure, ContinueAcceptsOnceAndTakesThePageDown) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  DisclosureLook look;
  look.setAdapter(rig.adapter.get());
  EXPECT_FALSE(look.shown());
  rig.model().setShowDisclosure(true);
  rig.flush();
  ASSERT_TRUE(look.shown());

  // Nothing deferred: Continue only records the acceptance and closes the page; twice is harmless.
  look.accept();
  look.accept();
  rig.flush();
  EXPECT_FALSE(look.shown());
  EXPECT_FALSE(rig.model().showDisclosure());
  EXPECT_TRUE(rig.model().disclosureAccepted());
}

TEST(Disclosure, PageColumnEscapeAndContinue) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setShowDisclosure(true);
  rig.flush();
  test::Scene scene(QStringLiteral(R"(
    PageHost {
        objectName: "host"
        width: 900; height: 420
        property alias narrow: narrowPage
        DisclosureHost { objectName: "presenter" }
        DisclosureView { id: narrowPage; objectName: "narrow"; width: 400; height: 300; visible: false }
    })"),
                    900, 420);
  auto* presenter = scene.find("presenter");
  presenter->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
  scene.settle(400);
  // The presented page loads the view from its file.
  auto* loader = presenter->property("pageItem").value<QObject*>();
  ASSERT_NE(loader, nullptr);
  auto* page = qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->property("columnWidth").toReal(), 472)
      << page->metaObject()->className() << " " << page->width();  // 520 less its insets, centred
  EXPECT_EQ(scene.item("narrow")->property("columnWidth").toReal(), 352);
  EXPECT_TRUE(page->property("scrolls").toBool());  // too short: Continue is reached by scrolling

  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  scene.settle(400);
  EXPECT_TRUE(presenter->property("presented").toBool());
  EXPECT_NE(presenter->property("pageItem").value<QObject*>(), nullptr);

  auto* button = page->findChild<QQuickItem*>(QStringLiteral("continueButton"));
  ASSERT_NE(button, nullptr);
  QMetaObject::invokeMethod(button, "clicked");
  rig.flush();
  scene.settle(600);
  EXPECT_TRUE(rig.model().disclosureAccepted());
  EXPECT_FALSE(presenter->property("presented").toBool());
}

}  // namespace
}  // namespace disclosureTest
}  // namespace wren::ui
