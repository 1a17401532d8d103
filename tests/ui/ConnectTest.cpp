// The connect orb, pill and spinner: captions and layers per tunnel state, the click circle, the press
// give's springs against a physical spring, a spinner that keeps turning through relayouts and
// appearance changes, and looping animations that stop while nobody can see them.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QPainter>
#include <QPen>
#include <QProcess>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <numbers>

#include "ui/UiHarness.h"
#include "ui/motion/SpringMotion.h"
#include "ui/motion/TurnClock.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"
#include "ui/tunnel/TunnelLook.h"

namespace wren::ui {
namespace connectTest {
namespace {

QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

// The controller's cases under their QML names.
using Kind = TunnelLook::Kind;
using enum TunnelLook::Kind;

struct Freeze {
  Freeze() { test::root().theme().setFrozen(true); }
  ~Freeze() { test::root().theme().setFrozen(false); }
};

TEST(ConnectOrb, CaptionsLayersAndColoursPerState) {
  Freeze frozen;  // the spinner holds its starting angle: the arc begins at the top
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 240; height: 240; color: Theme.base
        ConnectOrb { objectName: "orb"; x: 4; y: 4 }
    })"),
                    240, 240);
  auto* orb = scene.item("orb");
  EXPECT_EQ(orb->width(), 232);
  EXPECT_EQ(orb->height(), 232);
  struct Case {
    Kind kind;
    bool paused;
    const char* caption;
    const char* value;
    const char* fill;
    const char* ring;  // colour on the outer ring at the top; nullptr: the outline only
  };
  const Case cases[] = {
      {Disconnected, false, "Connect", "Not connected", "surface", nullptr},
      {Failed, false, "Connect", "Not connected", "surface", nullptr},
      {Connecting, false, "Cancel", "Connecting", "surface", "mint"},
      {Disconnecting, false, "Cancel", "Connecting", "surface", "mint"},
      {Reasserting, false, "Cancel", "Connecting", "surface", "mint"},
      {Connected, false, "Disconnect", "Connected", "controlFill", "mint"},
      {Connected, true, "Turn on now", "Not connected", "surface", nullptr},
      {Connecting, true, "Turn on now", "Connecting", "surface", "mint"},
  };
  for (const auto& c : cases) {
    orb->setProperty("kind", c.kind);
    orb->setProperty("paused", c.paused);
    QImage frame = scene.grab();
    const std::string label = std::string(c.caption) + (c.paused ? " (paused)" : "");
    auto* look = qvariant_cast<QObject*>(orb->property("look"));
    EXPECT_EQ(look->property("orbCaption").toString(), QLatin1String(c.caption)) << label;
    EXPECT_EQ(look->property("orbValue").toString(), QLatin1String(c.value)) << label;
    EXPECT_EQ(orb->property("spinning").toBool(), look->property("busy").toBool()) << label;
    // The disc, away from the glyph and caption.
    EXPECT_TRUE(test::near(frame.pixelColor(at(orb, 116, 30)), test::token(c.fill, false), 4)) << label;
    const QColor top = frame.pixelColor(at(orb, 116, 1));
    if (c.ring)
      EXPECT_TRUE(test::near(top, test::token(c.ring, false), 40)) << label << " " << top.name().toStdString();
    else
      EXPECT_FALSE(test::near(top, test::token("mint", false), 40)) << label << " " << top.name().toStdString();
  }
}

// An appearance switch recolours the orb at once (never through the other appearance's colours);
// only becoming active or inactive fades. A two-word caption that needs two lines wraps at its size
// and stays centred.
TEST(ConnectOrb, FadesOnlyOnActivityAndWrapsItsCaption) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 240; height: 240; color: Theme.base
        ConnectOrb { objectName: "orb"; x: 4; y: 4; kind: TunnelLook.Disconnected }
    })"),
                    240, 240);
  auto* orb = scene.item("orb");
  auto* fill = scene.item("fill");
  scene.settle(50);
  test::root().theme().setChoice(QStringLiteral("dark"));
  EXPECT_EQ(fill->property("color").value<QColor>(), test::token("surface", true));  // no fade
  test::root().theme().setChoice(QStringLiteral("light"));
  EXPECT_EQ(fill->property("color").value<QColor>(), test::token("surface", false));

  // The fill fades to the control fill: it has not moved when the change is made (it would have
  // without a fade), and gets there in the end (a loaded machine may take a while to run the frames).
  const auto fillColour = [&] { return fill->property("color").value<QColor>(); };
  orb->setProperty("kind", Connected);
  EXPECT_EQ(fillColour(), test::token("surface", false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return fillColour() == test::token("controlFill", false); }, 10000))
      << fillColour().name().toStdString();

  orb->setProperty("kind", Disconnected);
  orb->setProperty("paused", true);  // "Turn on now"
  orb->setProperty("diameter", 90);  // a 70-point caption: "Turn on now" needs two lines
  scene.settle(400);
  auto* caption = scene.item("captionA")->isVisible() && scene.item("captionA")->opacity() > 0.5 ? scene.item("captionA")
                                                                                                   : scene.item("captionB");
  EXPECT_EQ(caption->property("text").toString(), QStringLiteral("Turn on now"));
  EXPECT_EQ(caption->property("lineCount").toInt(), 2);
  const QFont title = caption->property("font").value<QFont>();
  const QRectF box = caption->mapRectToItem(orb, caption->boundingRect());
  EXPECT_NEAR(box.center().x(), orb->width() / 2, 1.0);
  EXPECT_GE(caption->property("contentHeight").toReal(), 1.8 * title.pixelSize());  // two full-size lines
}

TEST(ConnectOrb, OnlyTheCircleThroughTheOutlineTakesClicks) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 240; height: 240
        property int runs: 0
        ConnectOrb { objectName: "orb"; run: () => parent.runs += 1 }
    })"),
                    240, 240);
  auto* orb = scene.item("orb");
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(orb, 6, 6));  // inside the square, outside the circle
  EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 0);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(orb, 116, 3));  // on the outline
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(orb, 116, 116));
  EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 2);
}

qreal forward(qreal from, qreal to) { return std::fmod(to - from + 360, 360); }

TEST(RingSpinner, KeepsTurningThroughRelayoutAndAppearanceAndStopsWhileHidden) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 300
        ConnectOrb { objectName: "orb"; kind: TunnelLook.Connecting }
        ConnectPill { objectName: "pill"; y: 240; width: 300; kind: TunnelLook.Connecting }
    })"),
                    300, 320);
  auto* orb = scene.item("orb");
  auto* pill = scene.item("pill");
  auto* spinner = scene.item("spinner")->property("item").value<QQuickItem*>();
  ASSERT_TRUE(spinner);
  scene.settle(120);
  ASSERT_TRUE(orb->property("animating").toBool());
  ASSERT_TRUE(pill->property("animating").toBool());

  // Waits (at most 10 s: frames come slowly on a loaded machine) until the ring has turned on by a
  // few degrees from `from`, and returns where it stands then.
  auto turnedFrom = [&](qreal from) {
    qreal now = spinner->property("angle").toReal();
    for (int i = 0; i < 500 && forward(from, now) <= 5; ++i) {
      scene.settle(20);
      now = spinner->property("angle").toReal();
    }
    return now;
  };

  qreal before = spinner->property("angle").toReal();
  orb->setProperty("diameter", 160);  // relayout
  qreal after = turnedFrom(before);
  EXPECT_EQ(scene.item("spinner")->property("item").value<QQuickItem*>(), spinner);
  EXPECT_GT(forward(before, after), 5);
  EXPECT_LT(forward(before, after), 180);

  before = after;
  test::root().theme().setChoice(QStringLiteral("dark"));  // appearance change recolours, keeps turning
  after = turnedFrom(before);
  EXPECT_EQ(scene.item("spinner")->property("item").value<QQuickItem*>(), spinner);
  EXPECT_GT(forward(before, after), 5);
  EXPECT_LT(forward(before, after), 180);

  scene.window().hide();
  scene.settle(30);
  EXPECT_FALSE(orb->property("animating").toBool());
  EXPECT_FALSE(pill->property("animating").toBool());
  const qreal stillAngle = spinner->property("angle").toReal();
  const qreal stillPhase = pill->property("sweepPhase").toReal();
  scene.settle(120);
  EXPECT_EQ(spinner->property("angle").toReal(), stillAngle);
  EXPECT_EQ(pill->property("sweepPhase").toReal(), stillPhase);

  scene.window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window(), 30000));
  // The loops start again once the window is seen (its exposure arrives after the show).
  for (int i = 0; i < 500 && !orb->property("animating").toBool(); ++i) scene.settle(10);
  EXPECT_TRUE(orb->property("animating").toBool());
  EXPECT_TRUE(pill->property("animating").toBool());
  const qreal resumed = turnedFrom(stillAngle);
  EXPECT_GT(forward(stillAngle, resumed), 5);
  EXPECT_LT(forward(stillAngle, resumed), 180);  // resumed, not restarted
  EXPECT_NE(pill->property("sweepPhase").toReal(), stillPhase);

  test::root().theme().setFrozen(true);
  scene.settle(10);
  EXPECT_FALSE(orb->property("animating").toBool());
  EXPECT_FALSE(pill->property("animating").toBool());
  test::root().theme().setFrozen(false);
}

// The ring turned by the spinner against the same ring drawn straight at that angle with
// antialiasing: a turned picture sampled without filtering leaves stair steps along the ring (on the
// software scene graph), which the mean difference over the ring's square shows.
TEST(RingSpinner, TurnedRingIsAsSmoothAsOneDrawnAtThatAngle) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 160; height: 160; color: "black"
        RingSpinner { objectName: "spinner"; x: 20; y: 20; width: 120; height: 120; period: 0; lineWidth: 2 }
    })"),
                    160, 160);
  auto* spinner = scene.item("spinner");
  const QColor mint = test::root().theme().property("mint").value<QColor>();
  for (const qreal angle : {0.0, 37.0, 100.0, 211.0}) {
    SCOPED_TRACE(angle);
    spinner->setProperty("angle", angle);
    scene.settle();
    const QImage shot = scene.grab().convertToFormat(QImage::Format_RGB32);
    QImage drawn(160, 160, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    {
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::Antialiasing);
      QPen pen(mint, 2);
      pen.setCapStyle(Qt::RoundCap);
      painter.setPen(pen);
      // 59 = half the side less half the line; QPainter counts sixteenths of a degree from three o'clock.
      painter.drawArc(QRectF(80 - 59, 80 - 59, 118, 118), static_cast<int>(std::lround((90 - angle) * 16)),
                      -static_cast<int>(8.0 / 9.0 * 360 * 16));
    }
    double sum = 0;
    int most = 0;
    for (int y = 18; y < 142; ++y) {
      for (int x = 18; x < 142; ++x) {
        const QColor a = shot.pixelColor(x, y), b = drawn.pixelColor(x, y);
        const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        sum += d;
        most = std::max(most, d);
      }
    }
    const double mean = sum / (124.0 * 124.0);
    EXPECT_LT(mean, 1.0) << "most " << most;
  }
}

// A frame's turn (4 degrees at the orb's size) repaints the few tiles the arc's ends pass, not the ring.
TEST(RingSpinner, AFramesTurnRepaintsOnlyTheTilesAtTheEnds) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 240; height: 240
        RingSweep { objectName: "ring"; width: 232; height: 232; fraction: 8 / 9; lineWidth: 2; color: "white" }
    })"),
                    240, 240);
  auto* ring = scene.item("ring");
  const int tiles = ring->property("tiles").toInt();
  EXPECT_GE(tiles, 20);
  for (const qreal angle : {4.0, 8.0, 358.0, 2.0}) {
    SCOPED_TRACE(angle);
    const int before = ring->property("repaints").toInt();
    ring->setProperty("angle", angle);
    EXPECT_GE(ring->property("repaints").toInt() - before, 2);
    EXPECT_LE(ring->property("repaints").toInt() - before, 6);
  }
  const int before = ring->property("repaints").toInt();
  ring->setProperty("color", QColor(Qt::red));
  EXPECT_EQ(ring->property("repaints").toInt() - before, tiles) << "a new colour repaints the whole ring";
}

TEST(RingSpinner, ReduceMotionTakesThreeTimesAsLongAndRadiusNeverNegative) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 100; height: 100
        RingSpinner { objectName: "spinner"; width: 40; height: 40; period: 1.4 }
        RingArc { objectName: "tiny"; width: 1; height: 1; lineWidth: 2 }
    })"));
  EXPECT_DOUBLE_EQ(scene.item("spinner")->property("turnSeconds").toReal(), 1.4);
  test::root().theme().setReduceMotion(true);
  EXPECT_NEAR(scene.item("spinner")->property("turnSeconds").toReal(), 4.2, 1e-9);
  EXPECT_EQ(scene.item("tiny")->property("radius").toReal(), 0);
}

TEST(TurnClock, TurnsByTheTimeThatPassed) {
  const struct {
    double angle, period, seconds, turned;
  } cases[] = {
      {0, 1.4, 0.7, 180}, {350, 1.0, 0.25, 80}, {90, 2.0, 6.0, 90},  // past 360, whole turns drop out
      {45, 0, 1.0, 45},   {45, -1, 1.0, 45},    {45, 1.4, 0, 45},    // no period or no time
      {300, 1.2, 0.3, 30},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(TurnClock::advance(c.angle, c.period, c.seconds), c.turned, 1e-9)
        << c.angle << " " << c.period << " " << c.seconds;
}

// Every frame of a window walks its whole scene: the spinner steps under 30 times a second, not at the
// display's rate.
TEST(RingSpinner, StepsUnderThirtyTimesASecond) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 100; height: 100
        RingSpinner { objectName: "spinner"; width: 40; height: 40; period: 1.4 }
    })"));
  auto* spinner = scene.item("spinner");
  for (int i = 0; i < 500 && !spinner->property("animating").toBool(); ++i) scene.settle(10);
  ASSERT_TRUE(spinner->property("animating").toBool());
  QSignalSpy steps(spinner, SIGNAL(angleChanged()));
  QElapsedTimer elapsed;
  elapsed.start();
  scene.settle(1000);
  const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
  EXPECT_GT(steps.count(), 0);
  EXPECT_LE(steps.count(), static_cast<int>(seconds * 1000.0 / TurnClock::stepMs) + 1)
      << steps.count() << " steps in " << seconds << " s";
}

TEST(ConnectPill, LooksPerStateAndTheSweepRestartsEachBusyPeriod) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 320; height: 100; color: Theme.base
        ConnectPill { objectName: "pill"; x: 10; y: 10; width: 300 }
    })"),
                    320, 100);
  auto* pill = scene.item("pill");
  struct Case {
    Kind kind;
    bool paused;
    const char* caption;
    const char* fill;
  };
  const Case cases[] = {
      {Disconnected, false, "Connect", "controlFill"}, {Connected, false, "Disconnect", "controlFill"},
      {Connected, true, "Connect", "controlFill"},     {Connecting, false, "Cancel", "surface"},
      {Failed, false, "Connect", "controlFill"},
  };
  for (const auto& c : cases) {
    pill->setProperty("kind", c.kind);
    pill->setProperty("paused", c.paused);
    QImage frame = scene.grab();
    EXPECT_EQ(pill->property("text").toString(), QLatin1String(c.caption));
    EXPECT_TRUE(test::near(frame.pixelColor(at(pill, 40, 20)), test::token(c.fill, false), 4)) << c.caption;
  }
  pill->setProperty("kind", Connecting);
  scene.settle(250);
  const qreal firstRun = pill->property("sweepPhase").toReal();
  EXPECT_GT(firstRun, 0.05);
  pill->setProperty("kind", Connected);
  EXPECT_EQ(pill->property("sweepPhase").toReal(), 0);
  EXPECT_FALSE(pill->property("animating").toBool());
  pill->setProperty("kind", Reasserting);
  EXPECT_LT(pill->property("sweepPhase").toReal(), 0.02);  // from the left again
}

TEST(PressGive, PressedShrinksAndDimsReduceMotionOnlyDims) {
  for (bool reduce : {false, true}) {
    test::Scene scene(QStringLiteral("Item { width: 10; height: 10; PressGive { objectName: \"give\" } }"));
    test::root().theme().setReduceMotion(reduce);
    auto* give = scene.find("give");
    give->setProperty("pressed", true);
    scene.settle(400);
    EXPECT_NEAR(give->property("shownScale").toReal(), reduce ? 1.0 : 0.94, 1e-3) << reduce;
    EXPECT_NEAR(give->property("shownOpacity").toReal(), 0.86, 1e-3) << reduce;
    give->setProperty("pressed", false);
    scene.settle(1000);
    EXPECT_NEAR(give->property("shownScale").toReal(), 1.0, 1e-3);
    EXPECT_NEAR(give->property("shownOpacity").toReal(), 1.0, 1e-3);
  }
}

// Drives Qt's animations in steps of virtual time.
class StepDriver : public QAnimationDriver {
 public:
  void step(qint64 ms) {
    now_ += ms;
    advance();
  }
  qint64 elapsed() const override { return now_; }

 private:
  qint64 now_ = 0;
};

// When a physical spring (unit mass, released from 1 towards 0 at rest) stays within `band` of its
// target for good, integrated finely on its own.
double physicalSettle(double response, double zeta, double band) {
  const double w = 2 * std::numbers::pi / response;
  const double dt = 1e-5;
  double x = 1, v = 0, last = 0;
  auto accel = [&](double px, double pv) { return -w * w * px - 2 * zeta * w * pv; };
  for (double t = dt; t < 3; t += dt) {
    // Runge-Kutta, fourth order.
    const double k1x = v, k1v = accel(x, v);
    const double k2x = v + k1v * dt / 2, k2v = accel(x + k1x * dt / 2, v + k1v * dt / 2);
    const double k3x = v + k2v * dt / 2, k3v = accel(x + k2x * dt / 2, v + k2v * dt / 2);
    const double k4x = v + k3v * dt, k4v = accel(x + k3x * dt, v + k3v * dt);
    x += (k1x + 2 * k2x + 2 * k3x + k4x) * dt / 6;
    v += (k1v + 2 * k2v + 2 * k3v + k4v) * dt / 6;
    if (std::abs(x) > band) last = t;
  }
  return last;
}

// Qt's scene graph installs its own animation driver with the first window, for good, so the springs
// are stepped in a child process of this suite that makes no window.
TEST(SpringMotion, SpringAnimationSettlesWithinTenPercentOfThePhysicalSpring) {
  if (qEnvironmentVariableIsEmpty("WREN_SPRING_CHILD")) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WREN_SPRING_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SpringMotion.SpringAnimationSettlesWithinTenPercentOfThePhysicalSpring")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
    return;
  }
  struct Case {
    double response, zeta;
  };
  // The press and release springs of the connect controls, and two more shapes.
  const Case cases[] = {{0.063, 1.0}, {0.314, 0.42}, {0.2, 0.7}, {0.5, 1.4}};
  const double band = 0.02;
  for (const auto& c : cases) {
    const auto tuning = SpringMotion::tune(c.response, c.zeta);
    EXPECT_LE(tuning.damping, 1.0);  // SpringAnimation caps damping at 1
    QQmlEngine engine;
    // A plain item with a spring behaviour on one property.
    QQmlComponent item(&engine);
    item.setData(QStringLiteral("import QtQuick\nItem { property real v: 1; Behavior on v { SpringAnimation { spring: %1; damping: %2; mass: %3; epsilon: 0.00001 } } }")
                     .arg(tuning.spring, 0, 'g', 17)
                     .arg(tuning.damping, 0, 'g', 17)
                     .arg(tuning.mass, 0, 'g', 17)
                     .toUtf8(),
                 QUrl());
    std::unique_ptr<QObject> obj(item.create());
    ASSERT_TRUE(obj) << item.errorString().toStdString();
    StepDriver driver;
    driver.install();
    obj->setProperty("v", 0.0);
    QCoreApplication::processEvents();  // the timer starts new animations from the event loop
    int lastOutside = 0;
    for (int frame = 1; frame <= 300; ++frame) {
      driver.step(16);
      QCoreApplication::processEvents();
      if (std::abs(obj->property("v").toDouble()) > band) lastOutside = frame;
    }
    driver.uninstall();
    const double measured = (lastOutside + 1) * 0.016;
    const double physical = physicalSettle(c.response, c.zeta, band);
    EXPECT_NEAR(measured, physical, 0.1 * physical) << "response " << c.response << " damping " << c.zeta;
    EXPECT_NEAR(obj->property("v").toDouble(), 0.0, 1e-4);
  }
}

}  // namespace
}  // namespace connectTest
}  // namespace wren::ui
