// The contrast of the kit's controls in both appearances, measured on what is drawn: a switch's
// track against the card or page it sits on and its knob against the track, off and on; the focus
// ring against what lies around it; a latency bar against the page: 3:1 for parts. The text tokens
// against the page and the card: 4.5:1.
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/kit/KitContrast.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace kitContrastTest {
namespace {

QColor pixel(const QImage& frame, QQuickItem* item, qreal x, qreal y) {
  return frame.pixelColor(item->mapToScene(QPointF(x, y)).toPoint());
}

TEST(KitContrast, InkOnPicksTheInkThatStandsFurtherApart) {
  const QColor white(255, 255, 255), black(0, 0, 0);
  EXPECT_EQ(KitContrast::inkOn(QColor(0x0A6C4A), white, black), white);
  EXPECT_EQ(KitContrast::inkOn(QColor(0x3DD68C), white, black), black);
  EXPECT_EQ(KitContrast::inkOn(QColor(0x777777), white, white), white);
  EXPECT_NEAR(KitContrast::ratio(white, black), 21.0, 0.01);
}

TEST(KitContrast, SwitchesRingsAndBarsStandApartInBothAppearances) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 360; height: 200; color: Theme.base
        Rectangle {
            objectName: "card"
            x: 10; y: 10; width: 160; height: 180; color: Theme.surface
            SwitchToggle { objectName: "cardOff"; x: 20; y: 20; checked: false }
            SwitchToggle { objectName: "cardOn"; x: 20; y: 70; checked: true }
        }
        SwitchToggle { objectName: "pageOff"; x: 200; y: 30; checked: false }
        SwitchToggle { objectName: "pageOn"; x: 200; y: 80; checked: true }
        SwitchToggle { objectName: "focused"; x: 280; y: 30; checked: false }
        LatencyBars { objectName: "bars"; x: 200; y: 150; grade: LatencyLook.Good }
    })"),
                    360, 200);
  scene.window().requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&scene.window(), 30000));
  scene.item("focused")->forceActiveFocus(Qt::TabFocusReason);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage frame = scene.grab();
    // For a review: the picture of the switches, where WREN_TEST_PICTURES names a folder.
    if (const QByteArray folder = qgetenv("WREN_TEST_PICTURES"); !folder.isEmpty())
      frame.save(QDir(QString::fromLocal8Bit(folder)).filePath(dark ? QStringLiteral("switches-dark.png") : QStringLiteral("switches-light.png")));
    for (const char* name : {"cardOff", "cardOn", "pageOff", "pageOn"}) {
      SCOPED_TRACE(name);
      QQuickItem* control = scene.item(name);
      QQuickItem* track = control->findChild<QQuickItem*>(QStringLiteral("track"));
      QQuickItem* knob = control->findChild<QQuickItem*>(QStringLiteral("knob"));
      ASSERT_TRUE(track && knob);
      const bool on = control->property("checked").toBool();
      // The track where the knob is not, the knob's middle, and the ground beside the switch.
      const QColor trackColour = pixel(frame, track, on ? 7 : track->width() - 7, track->height() / 2);
      const QColor knobColour = pixel(frame, knob, knob->width() / 2, knob->height() / 2);
      const QColor ground = pixel(frame, track, -8, track->height() / 2);
      EXPECT_GE(KitContrast::ratio(trackColour, ground), KitContrast::parts)
          << "track " << trackColour.name().toStdString() << " on " << ground.name().toStdString();
      EXPECT_GE(KitContrast::ratio(knobColour, trackColour), KitContrast::parts)
          << "knob " << knobColour.name().toStdString() << " on " << trackColour.name().toStdString();
    }
    // The focus ring: 2 points just outside the track, against the page beyond it and the track within.
    QQuickItem* focusedTrack = scene.item("focused")->findChild<QQuickItem*>(QStringLiteral("track"));
    const QColor ring = pixel(frame, focusedTrack, focusedTrack->width() / 2, -2);
    const QColor page = pixel(frame, focusedTrack, focusedTrack->width() / 2, -8);
    EXPECT_GE(KitContrast::ratio(ring, page), KitContrast::parts)
        << "ring " << ring.name().toStdString() << " on " << page.name().toStdString();
    // The tallest lit bar of a good latency.
    QQuickItem* bars = scene.item("bars");
    const QColor bar = pixel(frame, bars, 1, bars->height() - 2);
    const QColor beside = pixel(frame, bars, -6, bars->height() - 2);
    EXPECT_GE(KitContrast::ratio(bar, beside), KitContrast::parts)
        << "bar " << bar.name().toStdString() << " on " << beside.name().toStdString();
  }
  test::root().theme().setChoice(QStringLiteral("light"));
}

TEST(KitContrast, TextTokensReadOnThePageAndTheCard) {
  for (bool dark : {false, true}) {
    for (const char* ink : {"text", "textDim", "textFaint", "mint"}) {
      for (const char* ground : {"base", "surface"}) {
        EXPECT_GE(KitContrast::ratio(test::token(ink, dark), test::token(ground, dark)), KitContrast::text)
            << ink << " on " << ground << (dark ? " (dark)" : " (light)");
      }
    }
  }
}

}  // namespace
}  // namespace kitContrastTest
}  // namespace wren::ui
