// When the snapshot tool takes its picture: only once every shown item has reported ready and the
// scene draws the same frame twice running, so an image that arrives late and a canvas that paints a
// few turns after the window shows are both in the picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSemaphore>

#include <memory>

#include "ui/UiHarness.h"
#include "ui/snapshot/SnapshotSettle.h"

namespace wren::ui::Snapshot {
namespace snapshotSettleTest {
namespace {

// An image that arrives when the test lets it: a red square, held back until `release()`.
class HeldImages final : public QQuickImageProvider {
 public:
  explicit HeldImages(QSemaphore& gate) : QQuickImageProvider(QQuickImageProvider::Image), gate_(gate) {}
  QImage requestImage(const QString&, QSize* size, const QSize&) override {
    gate_.acquire();
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 0));
    if (size) *size = image.size();
    return image;
  }

 private:
  QSemaphore& gate_;
};

const char* const kWindow = R"(
import QtQuick
Window {
    width: 200
    height: 100
    color: "white"
    Image {
        objectName: "late"
        asynchronous: true
        width: 100
        height: 100
        source: "image://held/red"
    }
    Canvas {
        x: 100
        width: 100
        height: 100
        onPaint: {
            const ctx = getContext("2d")
            ctx.fillStyle = "#00ff00"
            ctx.fillRect(0, 0, width, height)
        }
    }
}
)";

TEST(SnapshotSettle, ThePictureWaitsForALateImageAndAFreshCanvas) {
  test::root();  // the scene graph the client picks
  QSemaphore gate;
  QQmlEngine engine;
  engine.addImageProvider(QStringLiteral("held"), new HeldImages(gate));
  QQmlComponent component(&engine);
  component.setData(kWindow, QUrl(QStringLiteral("file:///wren-test/SettleWindow.qml")));
  std::unique_ptr<QObject> made(component.create());
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  ASSERT_NE(window, nullptr) << component.errorString().toStdString();
  window->show();

  // The image is held back for the first turns: frames meanwhile are alike but not ready.
  int turns = 0;
  auto turn = [&] {
    if (++turns == 6) gate.release();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  EXPECT_FALSE(itemsReady(window->contentItem()));
  const Settled settled = settledPicture(*window, turn, std::chrono::milliseconds(20000));
  gate.release(4);  // never leave the loader thread waiting
  ASSERT_TRUE(settled.settled);
  EXPECT_GT(turns, 6);
  ASSERT_FALSE(settled.picture.isNull());
  const QImage picture = settled.picture.convertToFormat(QImage::Format_RGB32);
  const qreal ratio = picture.devicePixelRatio();
  auto at = [&](int x, int y) { return QColor(picture.pixel(int(x * ratio), int(y * ratio))); };
  EXPECT_EQ(at(50, 50), QColor(255, 0, 0)) << "the late image is in the picture";
  EXPECT_EQ(at(150, 50), QColor(0, 255, 0)) << "the canvas is in the picture";
  EXPECT_TRUE(itemsReady(window->contentItem()));
}

TEST(SnapshotSettle, HiddenItemsDoNotCount) {
  test::root();  // the scene graph the client picks
  QSemaphore gate;
  QQmlEngine engine;
  engine.addImageProvider(QStringLiteral("held"), new HeldImages(gate));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
Window {
    width: 100
    height: 100
    Item {
        visible: false
        Image { asynchronous: true; width: 40; height: 40; source: "image://held/red" }
    }
}
)",
                    QUrl(QStringLiteral("file:///wren-test/HiddenWindow.qml")));
  std::unique_ptr<QObject> made(component.create());
  auto* window = qobject_cast<QQuickWindow*>(made.get());
  ASSERT_NE(window, nullptr) << component.errorString().toStdString();
  window->show();
  auto turn = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
  const Settled settled = settledPicture(*window, turn, std::chrono::milliseconds(20000));
  EXPECT_TRUE(settled.settled);
  gate.release(4);
}

}  // namespace
}  // namespace snapshotSettleTest
}  // namespace wren::ui::Snapshot
