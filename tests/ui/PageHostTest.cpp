// Page hosting: pages shown and hidden by their presenters, Escape and dismiss from inside a page,
// presenters that go away, and the sheet used where no host is installed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace pageHostTest {
namespace {

const QString kHosted = QStringLiteral(R"(
Rectangle {
    id: scene
    width: 400; height: 300; color: "#ff0000"
    property int dismissedA: 0
    property int dismissedB: 0
    PageHost {
        objectName: "host"
        anchors.fill: parent
        Item {
            objectName: "presenters"
            anchors.fill: parent
            FullPage {
                objectName: "a"
                onDismissed: scene.dismissedA += 1
                page: Component { Item { objectName: "pageA"; function dismissMe() { return PageEnv.dismiss() } } }
            }
            Loader {
                objectName: "bLoader"
                sourceComponent: Component {
                    FullPage {
                        objectName: "b"
                        presented: true
                        onDismissed: scene.dismissedB += 1
                        page: Component { Item { objectName: "pageB" } }
                    }
                }
            }
        }
    }
})");

QStringList stack(test::Scene& scene) {
  QStringList names;
  for (const QVariant& v : scene.item("host")->property("presenters").toList())
    names << v.value<QObject*>()->objectName();
  return names;
}

TEST(PageHost, PresentersShowAndHideTheirPages) {
  test::Scene scene(kHosted);
  test::root().theme().setReduceMotion(true);
  // "b" appeared already presented: its page is up at once.
  EXPECT_EQ(stack(scene), QStringList{QStringLiteral("b")});
  QObject* a = scene.find("a");
  a->setProperty("presented", true);
  EXPECT_EQ(stack(scene), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));  // the later on top

  // The page covers the window in the base colour.
  QImage frame = scene.grab();
  EXPECT_TRUE(test::near(frame.pixelColor(200, 150), test::token("base", false)));

  // Presenting again from the same presenter replaces its page; never two pages per presenter.
  QMetaObject::invokeMethod(scene.item("host"), "show", Q_ARG(QVariant, QVariant::fromValue(scene.find("b"))),
                            Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()));
  EXPECT_EQ(stack(scene), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

  // Hiding from outside runs dismissed once; hiding what is not up changes nothing.
  a->setProperty("presented", false);
  EXPECT_EQ(stack(scene), QStringList{QStringLiteral("b")});
  EXPECT_EQ(scene.rootItem()->property("dismissedA").toInt(), 1);
  QVariant hidden;
  QMetaObject::invokeMethod(scene.item("host"), "hide", Q_RETURN_ARG(QVariant, hidden), Q_ARG(QVariant, QVariant::fromValue(a)));
  EXPECT_FALSE(hidden.toBool());
  EXPECT_EQ(scene.rootItem()->property("dismissedA").toInt(), 1);
}

TEST(PageHost, EscapeAndDismissCloseThroughThePresenter) {
  test::Scene scene(kHosted);
  test::root().theme().setReduceMotion(true);
  QObject* a = scene.find("a");
  a->setProperty("presented", true);
  scene.settle();
  QTest::keyClick(&scene.window(), Qt::Key_Escape);  // the top page (a) has the focus
  EXPECT_FALSE(a->property("presented").toBool());
  EXPECT_EQ(scene.rootItem()->property("dismissedA").toInt(), 1);
  EXPECT_EQ(stack(scene), QStringList{QStringLiteral("b")});

  a->setProperty("presented", true);
  auto* page = a->property("pageItem").value<QQuickItem*>();
  ASSERT_TRUE(page);
  QVariant closed;
  QMetaObject::invokeMethod(page, "dismissMe", Q_RETURN_ARG(QVariant, closed));
  EXPECT_TRUE(closed.toBool());
  EXPECT_FALSE(a->property("presented").toBool());
  EXPECT_EQ(scene.rootItem()->property("dismissedA").toInt(), 2);
}

TEST(PageHost, APresenterThatGoesTakesItsPageWithoutDismissing) {
  test::Scene scene(kHosted);
  test::root().theme().setReduceMotion(true);
  QObject* loader = scene.find("bLoader");
  loader->setProperty("active", false);
  scene.settle();
  EXPECT_TRUE(stack(scene).isEmpty());
  EXPECT_EQ(scene.rootItem()->property("dismissedB").toInt(), 0);
  loader->setProperty("active", true);  // appears again, presented
  EXPECT_EQ(stack(scene), QStringList{QStringLiteral("b")});
  // With an empty stack the host draws nothing over its content.
  QObject* again = loader->property("item").value<QObject*>();
  ASSERT_TRUE(again);
  again->setProperty("presented", false);
  EXPECT_FALSE(again->property("presented").toBool()) << stack(scene).join(QLatin1Char(',')).toStdString();
  scene.settle(50);
  QImage frame = scene.grab();
  EXPECT_TRUE(stack(scene).isEmpty()) << stack(scene).join(QLatin1Char(',')).toStdString() << (again->property("host").isNull() ? " nohost" : " host");
  EXPECT_TRUE(test::near(frame.pixelColor(200, 150), QColor(255, 0, 0))) << frame.pixelColor(200, 150).name().toStdString();
}

TEST(PageHost, PressesStopAtThePageAlsoWhileItFadesOut) {
  // The content under the page counts its clicks; the page has a button in its middle and empty
  // space around it.
  test::Scene scene(QStringLiteral(R"(
    Item {
        id: scene
        width: 400; height: 300
        property int under: 0
        property int onPage: 0
        PageHost {
            objectName: "host"
            anchors.fill: parent
            MouseArea { anchors.fill: parent; onClicked: scene.under += 1 }
            FullPage {
                objectName: "presenter"
                page: Component {
                    Item {
                        anchors.fill: parent
                        MouseArea {
                            x: 150; y: 125; width: 100; height: 50
                            onClicked: scene.onPage += 1
                        }
                    }
                }
            }
        }
    })"));
  auto& window = scene.window();
  auto* root = scene.rootItem();
  const auto count = [&](const char* name) { return root->property(name).toInt(); };
  test::root().theme().setReduceMotion(true);
  QObject* presenter = scene.find("presenter");
  presenter->setProperty("presented", true);
  scene.settle();
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_EQ(count("onPage"), 1);
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 20));  // empty space of the page
  EXPECT_EQ(count("under"), 0) << "a press on the page's empty space reaches the content under it";

  // Fading out: neither the page's button nor the content under it takes the click.
  test::root().theme().setReduceMotion(false);
  presenter->setProperty("presented", false);
  ASSERT_EQ(scene.item("host")->property("presenters").toList().size(), 0);
  QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_EQ(count("onPage"), 1) << "the leaving page's button answered";
  EXPECT_EQ(count("under"), 0) << "a click on the leaving page landed on the content under it";
  // Once gone, the content takes clicks again.
  ASSERT_TRUE(QTest::qWaitFor([&] { QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 150)); return count("under") > 0; }, 5000));
  test::root().theme().setReduceMotion(true);
}

TEST(PageHost, WithoutAHostThePageIsAFixedSheet) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 200
        property int dismissed: 0
        FullPage {
            objectName: "presenter"
            onDismissed: parent.dismissed += 1
            page: Component { Rectangle { objectName: "sheetPage"; anchors.fill: parent; color: "#00ff00" } }
        }
    })"));
  QObject* presenter = scene.find("presenter");
  presenter->setProperty("presented", true);
  auto* sheet = presenter->property("sheet").value<QQuickWindow*>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->size(), QSize(860, 640));
  EXPECT_EQ(sheet->transientParent(), &scene.window());
  auto* page = presenter->property("pageItem").value<QQuickItem*>();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), QSizeF(860, 640));
  sheet->close();  // the user closes the sheet
  scene.settle();
  EXPECT_FALSE(presenter->property("presented").toBool());
  EXPECT_EQ(scene.rootItem()->property("dismissed").toInt(), 1);
  EXPECT_EQ(presenter->property("sheet").value<QObject*>(), nullptr);
}

}  // namespace
}  // namespace pageHostTest
}  // namespace wren::ui
