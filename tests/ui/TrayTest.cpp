// The tray: the icon's kind rule and its four looks at 1x and 2x, where the panel opens, the panel's
// keys and rows over a model in virtual time, and the StatusNotifierItem against a watcher of the
// test's own on the private session bus.
#include <gtest/gtest.h>

#include <QDir>

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "ModelRig.h"
#include "app/model/AppModelScenes.h"
#include "app/othervpn/ForeignTunnelWatch.h"
#include "GalleryRender.h"
#include "support/ui/FakeTrayWatcher.h"
#include "ui/UiHarness.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/app/UnseenCheck.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"
#include "ui/tray/TrayController.h"
#include "ui/tray/TrayIconArt.h"
#include "ui/tray/TrayPanelModel.h"
#include "ui/tray/TrayPanelPlacement.h"
#include "ui/tray/TrayStatusItem.h"

namespace wren::ui {
namespace trayTest {
namespace {

using Kind = TunnelState::Kind;
using namespace std::chrono_literals;

// Decodes UTF-8, so that literals holding "…" or "·" compare equal to the panel's texts. An empty
// literal gives an empty string, which the tables below use for "nothing".
QString u(const char* text) { return QString::fromUtf8(text); }
QStringList list(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << u(t);
  return out;
}

/// Lets queued Qt events run until `done` holds, for at most `ms` milliseconds of real time.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before any events run, so one that already holds costs no wait.
  // processEvents() returns early when nothing is pending, which makes this a polling loop; the
  // limit is checked between turns, so a slow handler can overrun it.
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// ---- The icon ----

struct KindCase {
  const char* name;
  TunnelState state;
  bool signedIn;
  // The first fact is false when the app runs from elsewhere. The other two tell a set-up that is
  // not ready from one whose service is not measured yet.
  TraySetupFacts setup;
  TrayIconKind kind;
};

// A tunnel that is on or changing decides the icon alone: connected stays "on" with set-up
// pending, and disconnecting stays "busy" away from home. Set-up is weighed only when the tunnel
// is off. Running from elsewhere then asks for attention even signed out, while a set-up that is
// not ready does so only when signed in.
TEST(TrayIcon, KindFollowsTunnelThenSetUp) {
  const TraySetupFacts done{true, true, true};
  const TraySetupFacts notReady{true, false, false};
  // Differs from `notReady` in the third fact alone, and that one difference turns the expected
  // icon from attention to off.
  const TraySetupFacts notMeasured{true, false, true};
  const TraySetupFacts elsewhere{false, true, true};
  const KindCase cases[] = {
      {"connected, even with set-up pending", TunnelState::of(Kind::connected), true, notReady, TrayIconKind::on},
      {"connecting", TunnelState::of(Kind::connecting), true, done, TrayIconKind::busy},
      {"disconnecting, even away from home", TunnelState::of(Kind::disconnecting), true, elsewhere, TrayIconKind::busy},
      {"reasserting", TunnelState::of(Kind::reasserting), false, done, TrayIconKind::busy},
      {"failed", TunnelState::failed("no route", false), true, done, TrayIconKind::attention},
      {"off, running from elsewhere", TunnelState::of(Kind::disconnected), false, elsewhere, TrayIconKind::attention},
      {"off, signed in, set-up not ready", TunnelState::of(Kind::disconnected), true, notReady, TrayIconKind::attention},
      {"off, signed in, service not measured yet", TunnelState::of(Kind::disconnected), true, notMeasured, TrayIconKind::off},
      {"off, signed out, set-up not ready", TunnelState::of(Kind::disconnected), false, notReady, TrayIconKind::off},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrayIconArt::kindFor(c.state, c.signedIn, c.setup), c.kind) << c.name;
  }
  // The plain rule never asks for attention.
  EXPECT_EQ(TrayIconArt::kindFor(TunnelState::failed("x", true)), TrayIconKind::off);
  EXPECT_EQ(TrayIconArt::kindFor(TunnelState::of(Kind::reasserting)), TrayIconKind::busy);
  EXPECT_EQ(TrayIconArt::description(TrayIconKind::attention), QStringLiteral("Wren VPN: needs your attention"));
}

int maxAlpha(const QImage& image, QRectF logical) {
  const double s = image.devicePixelRatio();
  const QRect r = QRectF(logical.x() * s, logical.y() * s, logical.width() * s, logical.height() * s).toAlignedRect();
  int best = 0;
  for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y) {
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
      best = std::max(best, qAlpha(image.pixel(x, y)));
    }
  }
  return best;
}

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear first and then weighted,
// giving 0 for black and 1 for white.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour always goes on top, so the order of the arguments does not matter. Equal
// colours give 1, and white against black gives 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Each kind of icon stands out on dark and light bars in the colour the tray's theme gives it: its
// strongest pixel, laid over the bar, reaches 3:1 (as a graphic must) and its dim parts 1.6:1 at
// least. (Drawn in one colour for every bar, a dark icon all but vanishes on a dark bar.)
TEST(TrayIcon, StandsOutOnDarkAndLightBars) {
  struct Bar {
    const char* name;
    QColor color;
    // Chooses the icon colour through colorForBar(). It is set by hand for each bar, not worked
    // out from `color`.
    bool dark;
  };
  const Bar bars[] = {
      {"black", QColor(0x00, 0x00, 0x00), true},      {"dark grey", QColor(0x2b, 0x2b, 0x2b), true},
      {"dark blue-grey", QColor(0x3c, 0x3f, 0x41), true}, {"white", QColor(0xff, 0xff, 0xff), false},
      {"light grey", QColor(0xf6, 0xf5, 0xf4), false},   {"mid-light grey", QColor(0xd6, 0xd6, 0xd6), false},
  };
  const TrayIconKind kinds[] = {TrayIconKind::off, TrayIconKind::busy, TrayIconKind::on, TrayIconKind::attention};
  // Pictures are written only when this variable names a folder. The folder has to exist already,
  // because QImage::save() does not create it.
  const char* const dir = std::getenv("WREN_TRAY_PICTURES");
  for (const auto& bar : bars) {
    // Room for four cells of 40 pixels and a margin of 8, so the icons start at x = 8, 48, 88 and
    // 128. The strip serves only the saved picture; the checks read the icon's own pixels.
    QImage strip(4 * 40 + 8, 40, QImage::Format_ARGB32);
    strip.fill(bar.color);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(std::string(bar.name) + " / kind " + std::to_string(k));
      const QImage icon = TrayIconArt::image(kinds[k], 2.0, TrayIconArt::colorForBar(bar.dark))
                              .convertToFormat(QImage::Format_ARGB32);
      // 1e9 marks that no dim pixel was found. An icon without dim parts keeps that value and
      // skips the dim check below.
      double strongest = 0, dim = 1e9;
      for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
          const QColor px = icon.pixelColor(x, y);
          // Almost transparent edge pixels show the bar itself, so their contrast near 1 says
          // nothing about the icon.
          if (px.alphaF() < 0.05) continue;
          // The pixel laid over the bar.
          const double a = px.alphaF();
          const QColor over = QColor::fromRgbF(px.redF() * a + bar.color.redF() * (1 - a),
                                               px.greenF() * a + bar.color.greenF() * (1 - a),
                                               px.blueF() * a + bar.color.blueF() * (1 - a));
          // Contrast is taken after blending, because that is what the eye sees: white at alpha
          // 0.4 over black becomes a grey of 0.4, with a luminance of about 0.13 and a contrast of
          // about 3.7 instead of 21.
          const double c = contrast(over, bar.color);
          strongest = std::max(strongest, c);
          // This band picks out the dim strokes and fills by their alpha and leaves out solid
          // parts. The weakest of them counts, whereas the solid parts are judged by their
          // strongest pixel.
          if (a > 0.3 && a < 0.5) dim = std::min(dim, c);
        }
      }
      EXPECT_GE(strongest, 3.0);
      if (dim < 1e9) {
        EXPECT_GE(dim, 1.6) << "the dim parts";
      }
      QPainter painter(&strip);
      painter.drawImage(QPoint(8 + k * 40, 4), icon);
    }
    // Spaces in the bar's name become hyphens, so "dark grey" is saved as tray-dark-grey.png.
    if (dir && *dir) strip.save(QString::fromLatin1(dir) + QStringLiteral("/tray-") + QString::fromLatin1(bar.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"));
  }
}

TEST(TrayIcon, FourLooksAtOneAndTwoTimes) {
  // The alpha a dim part has on its own. The check below allows 3 less for rounding and anything
  // under 170 above it, which leaves room for the overlap of stroke and fill at about 0.62 * 255 =
  // 158.
  const int dim = qRound(255 * TrayIconArt::dimAlpha);
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto image = [&](TrayIconKind k) { return TrayIconArt::image(k, scale, Qt::black); };
    const QImage off = image(TrayIconKind::off), busy = image(TrayIconKind::busy), on = image(TrayIconKind::on),
                 attention = image(TrayIconKind::attention);
    // The size is in device pixels: 20 x 16 at 1x and 40 x 32 at 2x.
    EXPECT_EQ(off.size(), QSize(qRound(20 * scale), qRound(16 * scale)));
    // The halves stop half a unit short of x = 10 to keep the blended seam out. At 2x that skips
    // columns 19 and 20; at 1x the rounding to whole pixels closes the gap, so the halves meet
    // between columns 9 and 10.
    const QRectF left(0, 0, 9.5, 16), right(10.5, 0, 9.5, 16), whole(0, 0, 20, 16);
    // Dim looks never reach solid (where the dim stroke lies over the dim fill they add up to
    // about 0.62, still far from solid).
    auto isDim = [&](int alpha) { return alpha >= dim - 3 && alpha < 170; };
    EXPECT_TRUE(isDim(maxAlpha(off, whole))) << maxAlpha(off, whole);
    EXPECT_EQ(maxAlpha(on, whole), 255);
    // Busy: solid on the left of x = 10, dim on the right.
    EXPECT_EQ(maxAlpha(busy, left), 255);
    EXPECT_TRUE(isDim(maxAlpha(busy, right)));
    // Attention: the dim mark with a solid dot from (13.5, 9.5) to (19.5, 15.5), nothing else.
    EXPECT_EQ(maxAlpha(attention, QRectF(15.5, 11.5, 2, 2)), 255);
    EXPECT_TRUE(isDim(maxAlpha(attention, QRectF(0, 0, 13, 16))));
    // A sliver of the last column above the dot. It must be fully clear, which shows that neither
    // the mark nor the dot spills into the right edge there.
    EXPECT_EQ(maxAlpha(attention, QRectF(19.6, 0, 0.4, 9)), 0);
    for (int y = 0; y < off.height(); ++y) {
      for (int x = 0; x < off.width(); ++x) {
        // The pixel's centre in logical units, so one rectangle serves both scales. At 2x, pixel
        // (26, 18) has its centre at (13.25, 9.25) and counts as near the dot.
        const QPointF p((x + 0.5) / scale, (y + 0.5) / scale);
        // Half a unit wider than the dot on each side, to take in its softened edge. Beyond it the
        // attention icon must equal the off icon pixel for pixel.
        const bool nearDot = QRectF(13, 9, 7, 7).contains(p);
        if (!nearDot && off.pixel(x, y) != attention.pixel(x, y)) {
          ADD_FAILURE() << "attention differs from off outside the dot at " << x << "," << y;
          // Stops at the first difference, since a shifted mark would otherwise report a failure
          // for nearly every pixel.
          return;
        }
      }
    }
  }
}

TEST(TrayGallery, DrawsTheLooksOnLightAndDarkPanels) {
  // Each switch below must change the appearance, or no new frame comes.
  test::root().theme().setChoice(QStringLiteral("dark"));
  GalleryRender gallery(test::root(), QUrl(QStringLiteral("qrc:/wren/gallery/TrayGallery.qml")));
  ASSERT_TRUE(gallery.showAndWaitForFirstFrame()) << gallery.errors().toStdString();
  EXPECT_TRUE(gallery.warnings().isEmpty()) << gallery.warnings().join(QStringLiteral("; ")).toStdString();
  for (bool dark : {false, true}) {
    ASSERT_TRUE(gallery.switchAppearance(dark));
    const QImage frame = gallery.grab().convertToFormat(QImage::Format_RGB32);
    QList<QQuickItem*> icons;
    // Held in a std::function because the lambda calls itself. It gathers the whole item tree, and
    // the loop below picks the icons out by type.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
      icons << at;
      for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(gallery.window()->contentItem());
    int drawn = 0;
    for (QQuickItem* item : icons) {
      auto* icon = qobject_cast<TrayIconItem*>(item);
      // The "on" look is solid: much of its box differs strongly from the strip behind it.
      if (!icon || icon->kind() != 2) continue;
      const double dpr = gallery.window()->devicePixelRatio();
      // Item positions are logical while the grabbed frame is in device pixels, so both corner and
      // size are multiplied by the window's ratio.
      const QRect box = QRectF(item->mapToScene(QPointF(0, 0)) * dpr, item->size() * dpr).toRect();
      // The background is sampled 3 pixels up and left of the icon's box, so the gallery has to
      // leave at least that much strip around each icon.
      const QColor strip = frame.pixelColor(box.topLeft() - QPoint(3, 3));
      int ink = 0;
      for (int y = box.top(); y <= box.bottom(); ++y) {
        // With a tolerance as wide as 150, only pixels far from the strip's colour count as ink,
        // so faint edges add nothing.
        for (int x = box.left(); x <= box.right(); ++x) ink += test::near(frame.pixelColor(x, y), strip, 150) ? 0 : 1;
      }
      // A solid mark covers a good part of its box.
      EXPECT_GT(ink, box.width() * box.height() / 5);
      ++drawn;
    }
    // Guards the loop itself: if no solid icon were found, none of the ink checks would run and
    // the test would pass without having looked at anything.
    EXPECT_EQ(drawn, 4);
  }
}

// ---- Where the panel opens ----

TEST(TrayPanelPlacement, ByIconElsePointerElseCorner) {
  // The usable area runs from y = 28 to the bottom of a 1920 x 1080 screen.
  const QRect area(0, 28, 1920, 1052);  // a top bar of 28
  const QSize panel(320, 500);
  struct Case {
    const char* name;
    std::optional<QPoint> anchor;
    QPoint topLeft;
  };
  // The panel is 320 wide, so an icon at x = 1000 puts its left edge at 1000 - 160 = 840, and the
  // top is 28 + 6 = 34. At x = 1910 centring would give 1750, which is pulled back to 1920 - 6 -
  // 320 = 1594. For a bottom bar the gap of 6 is measured from the icon's point, giving 1070 - 6 -
  // 500 = 564.
  const Case cases[] = {
      {"icon in a top bar: centred under it", QPoint(1000, 14), QPoint(840, 34)},
      {"icon at the right end: kept on screen", QPoint(1910, 14), QPoint(1920 - 6 - 320, 34)},
      {"icon in a bottom bar: above it", QPoint(500, 1070), QPoint(340, 1070 - 6 - 500)},
      {"no anchor: top right corner", std::nullopt, QPoint(1920 - 6 - 320, 34)},
  };
  for (const auto& c : cases) EXPECT_EQ(TrayPanelPlacement::place(panel, c.anchor, area), c.topLeft) << c.name;
  // A panel taller than the screen starts at its top.
  EXPECT_EQ(TrayPanelPlacement::place(QSize(320, 2000), QPoint(100, 14), area).y(), 34);

  // The screen test is passed in, so the choice of anchor can be checked without depending on the
  // real screens.
  auto onScreen = [](QPoint p) { return QRect(0, 0, 1920, 1080).contains(p); };
  EXPECT_EQ(TrayPanelPlacement::anchor(QPoint(50, 10), QPoint(700, 700), onScreen), QPoint(50, 10));
  // The point (0, 0) lies on the screen and is still passed over for the pointer: it counts as a
  // host that gave no position. The next line has a point off the screen and no pointer, which
  // leaves no anchor at all.
  EXPECT_EQ(TrayPanelPlacement::anchor(QPoint(0, 0), QPoint(700, 700), onScreen), QPoint(700, 700));
  EXPECT_EQ(TrayPanelPlacement::anchor(QPoint(5000, 10), std::nullopt, onScreen), std::nullopt);
}

// ---- The panel over a model ----

struct PanelRig {
  // The model has to be made before the adapter, which is built from it. The connected lambdas
  // write into this rig, so the rig must stay where it is while the panel lives.
  PanelRig() {
    rig.make();
    adapter = std::make_unique<ModelAdapter>(rig.model, rig.io.get_executor());
    panel.setAdapter(adapter.get());
    QObject::connect(&panel, &TrayPanelModel::actionStarted, [this](const QString& a) { actions << a; });
    QObject::connect(&panel, &TrayPanelModel::closeRequested, [this] { ++closes; });
    QObject::connect(&panel, &TrayPanelModel::openMainRequested, [this] { ++opens; });
  }
  // Detaches the panel while everything its lambdas write to still exists. Members are destroyed
  // in reverse order, so `actions` would be gone before `panel`.
  ~PanelRig() { panel.setAdapter(nullptr); }
  AppModel& model() { return *rig.model; }
  // The flush delivers the changes queued for the panel, so a test can read it straight after this
  // call.
  void scene(ModelScene s) {
    AppModelScenes::apply(model(), s);
    flush();
  }
  void flush() { QCoreApplication::processEvents(); }
  QStringList ids() const {
    QStringList out;
    for (const auto& e : panel.rows()) out << QString::fromStdString(e.id);
    return out;
  }
  // Walks down row by row until the wanted id is highlighted: from no highlight, "de-1" takes
  // three moves. It never goes up, so a row above the current one is not reached. An empty id
  // moves nothing. When a move leaves the index as it was, the list has ended and the test is
  // marked failed, but only this helper returns early.
  void highlight(const QString& id) {
    while (panel.highlightedId() != id && !id.isEmpty()) {
      const int before = panel.highlightedIndex();
      panel.move(1);
      if (panel.highlightedIndex() == before) FAIL() << "no row " << id.toStdString();
    }
  }

  ::wren::test::ModelRig rig;
  std::unique_ptr<ModelAdapter> adapter;
  TrayPanelModel panel;
  QStringList actions;
  int closes = 0;
  int opens = 0;
};

// Return acts on the highlighted row, or toggles when there is none, and leaves nothing
// highlighted. Escape works in two steps: the first press only clears the highlight, and the next
// is reported as not handled and asks to close. The arrows stop at both ends instead of wrapping
// round.
TEST(TrayPanel, KeysOverTheLocationList) {
  struct Case {
    const char* name;
    const char* from;  // highlighted before ("" none)
    int key;
    // What key() returns; false leaves the key to whoever else wants it.
    bool handled;
    const char* to;
    const char* action;  // the model action started, if any
    int closes;
  };
  const Case cases[] = {
      {"down from none: first row", "", Qt::Key_Down, true, "fastest", "", 0},
      {"up from none: last row", "", Qt::Key_Up, true, "us-1", "", 0},
      {"down on the last row stays", "us-1", Qt::Key_Down, true, "us-1", "", 0},
      {"up on the first row stays", "fastest", Qt::Key_Up, true, "fastest", "", 0},
      {"down moves one row", "lt-1", Qt::Key_Down, true, "de-1", "", 0},
      {"escape clears and is used", "de-1", Qt::Key_Escape, true, "", "", 0},
      {"escape with nothing passes on and closes", "", Qt::Key_Escape, false, "", "", 1},
      {"return with nothing toggles", "", Qt::Key_Return, true, "", "toggle", 0},
      {"return picks the highlighted location", "de-1", Qt::Key_Return, true, "", "select de-1", 0},
      {"enter picks the fastest location", "fastest", Qt::Key_Enter, true, "", "fastest", 0},
      {"return picks even a location that is down", "us-1", Qt::Key_Return, true, "", "select us-1", 0},
      {"other keys are left alone", "lt-1", Qt::Key_A, false, "lt-1", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRig p;
    p.scene(ModelScene::signedIn);
    // The table's expectations rest on this order, with "fastest" first and the location that is
    // down last.
    ASSERT_EQ(p.ids(), list({"fastest", "lt-1", "de-1", "jp-1", "us-1"}));
    p.highlight(u(c.from));
    p.actions.clear();
    EXPECT_EQ(p.panel.key(c.key), c.handled);
    EXPECT_EQ(p.panel.highlightedId(), u(c.to));
    // An empty entry in the table demands that no action was started, not merely that none was
    // named.
    EXPECT_EQ(p.actions, *c.action ? list({c.action}) : QStringList());
    EXPECT_EQ(p.closes, c.closes);
  }
}

// Without rows Down still counts as handled, but the index stays at -1. Escape then closes at once
// and Return falls back to the toggle, just as with a list in which nothing is highlighted.
TEST(TrayPanel, WithoutRowsKeysChangeNothing) {
  PanelRig p;
  p.scene(ModelScene::signedIn);
  p.model().setFleet({});
  p.model().setPublicLocations({});
  p.flush();
  ASSERT_TRUE(p.panel.rows().empty());
  EXPECT_EQ(p.panel.listHeight(), 0);
  EXPECT_TRUE(p.panel.key(Qt::Key_Down));
  EXPECT_EQ(p.panel.highlightedIndex(), -1);
  EXPECT_FALSE(p.panel.key(Qt::Key_Escape));
  EXPECT_EQ(p.closes, 1);
  EXPECT_TRUE(p.panel.key(Qt::Key_Return));
  EXPECT_EQ(p.actions, list({"toggle"}));
}

TEST(TrayPanel, SignedOutReturnAsksForSignInWhateverIsHighlighted) {
  PanelRig p;
  p.scene(ModelScene::signedOut);
  ASSERT_FALSE(p.panel.rows().empty());
  EXPECT_EQ(p.panel.rows().front().id, AppModel::shippedLocations().front().id());  // no fastest row
  EXPECT_EQ(p.panel.mainKind(), QStringLiteral("signIn"));
  // Highlights a row first, so that Return has a location it could pick; the test then proves that
  // it asks for sign-in instead.
  p.panel.key(Qt::Key_Down);
  EXPECT_TRUE(p.panel.key(Qt::Key_Return));
  EXPECT_EQ(p.opens, 1);
  EXPECT_EQ(p.model().pendingAction(), AppModel::PendingAction::signIn());
  EXPECT_TRUE(p.actions.isEmpty());
  // A click on a location signed out does the same and selects nothing.
  p.model().setPendingAction(std::nullopt);
  // The pending action was cleared just above, so the sign-in request checked below can only come
  // from this click.
  p.panel.click(QString::fromStdString(p.panel.rows().front().id));
  EXPECT_EQ(p.opens, 2);
  EXPECT_EQ(p.model().pendingAction(), AppModel::PendingAction::signIn());
  EXPECT_FALSE(p.model().selectedServerId().has_value());
}

TEST(TrayPanel, HighlightFollowsTheLocationNotTheRow) {
  PanelRig p;
  p.scene(ModelScene::signedIn);
  p.highlight(u("de-1"));
  // Rows count from the "fastest" row at 0, then "lt-1" at 1 and "de-1" at 2.
  ASSERT_EQ(p.panel.highlightedIndex(), 2);

  // A sync puts a new server in front: the highlight stays on Frankfurt, one row further down.
  auto fleet = AppModelScenes::sampleFleet();
  // The new server goes in front of the fleet but below the "fastest" row, which stays at 0, so
  // "de-1" moves from 2 to 3.
  fleet.insert(fleet.begin(), ::wren::test::ModelRig::server("ee-1"));
  p.model().setFleet(fleet);
  p.flush();
  EXPECT_EQ(p.panel.highlightedId(), QStringLiteral("de-1"));
  EXPECT_EQ(p.panel.highlightedIndex(), 3);
  // Shows that the move starts from the new index. Counting from the old one, 2 + 1 = 3 would land
  // on "de-1" again.
  p.panel.key(Qt::Key_Down);
  EXPECT_EQ(p.panel.highlightedId(), QStringLiteral("jp-1"));

  // The highlighted server goes away: nothing is highlighted, and Return toggles instead of picking
  // whatever now sits at that row.
  fleet.erase(std::remove_if(fleet.begin(), fleet.end(), [](const FleetServer& s) { return s.id == "jp-1"; }),
              fleet.end());
  p.model().setFleet(fleet);
  p.flush();
  EXPECT_EQ(p.panel.highlightedIndex(), -1);
  EXPECT_EQ(p.panel.highlightedId(), QString());
  p.panel.key(Qt::Key_Return);
  EXPECT_EQ(p.actions, list({"toggle"}));
}

TEST(TrayPanel, RowsAndTheirMarks) {
  PanelRig p;
  p.scene(ModelScene::signedIn);
  p.panel.setHovered(QStringLiteral("us-1"));  // down: the pointer does not light it
  const auto rows = p.panel.entries();
  ASSERT_EQ(rows.size(), 5);
  // Reads from the list taken above, so later changes to the panel do not show through it.
  auto row = [&](int i, const char* key) { return rows[i].toMap().value(QString::fromLatin1(key)); };
  EXPECT_EQ(row(0, "trailing").toString(), QStringLiteral("shortcut"));
  EXPECT_EQ(row(0, "name").toString(), QStringLiteral("Fastest location"));
  EXPECT_EQ(row(1, "trailing").toString(), QStringLiteral("check"));  // the selected server
  EXPECT_FALSE(row(1, "active").toBool());                            // not connected: a dim check
  EXPECT_EQ(row(2, "trailing").toString(), QStringLiteral("bars"));
  EXPECT_EQ(row(4, "trailing").toString(), QStringLiteral("unavailable"));
  EXPECT_FALSE(row(4, "enabled").toBool());
  EXPECT_FALSE(p.panel.litIds().contains(u("us-1")));
  EXPECT_TRUE(row(4, "accessibleName").toString().endsWith(QStringLiteral(", unavailable")));
  // Five rows of 30 each.
  EXPECT_EQ(p.panel.listHeight(), 150);
  // A click on a row that is down does nothing; a key highlight still lights it.
  p.panel.click(QStringLiteral("us-1"));
  EXPECT_TRUE(p.actions.isEmpty());
  // From no highlight, Up lands on the last row, which is the one that is down. Keys can light
  // such a row even though the pointer, still over it, cannot.
  p.panel.key(Qt::Key_Up);
  EXPECT_EQ(p.panel.litIds(), list({"us-1"}));
  p.panel.setHovered(u("lt-1"));
  // The comparison includes the order: the key's row comes first, although it stands lower in the
  // list.
  EXPECT_EQ(p.panel.litIds(), list({"us-1", "lt-1"}));  // key and pointer light two rows
  // Seven rows: the list shows five.
  auto fleet = AppModelScenes::sampleFleet();
  fleet.push_back(::wren::test::ModelRig::server("ee-1"));
  fleet.push_back(::wren::test::ModelRig::server("ee-2"));
  p.model().setFleet(fleet);
  p.flush();
  // The "fastest" row, four sample servers and the two added here make seven. Their full height
  // would be 210, but the list stays at five rows.
  EXPECT_EQ(p.panel.rows().size(), 7u);
  EXPECT_EQ(p.panel.listHeight(), 150);
}

// Set-up takes the main button from "connect" and, when the app runs from elsewhere, from "signIn"
// too, while the title goes on telling the account's or the tunnel's state. Pausing is offered
// only when connected.
TEST(TrayPanel, HeaderAndMainButtonByState) {
  struct Case {
    const char* name;
    ModelScene scene;
    TunnelState tunnel;
    TraySetupFacts setup;
    const char *title, *tone, *main;
    bool pause;
  };
  // The default facts have to mean that nothing is left to set up, or the rows using them would
  // expect "setup" instead of "connect".
  const TraySetupFacts done{};
  const Case cases[] = {
      {"signed out", ModelScene::signedOut, TunnelState::of(Kind::disconnected), done, "Signed out", "textFaint", "signIn", false},
      {"signed in", ModelScene::signedIn, TunnelState::of(Kind::disconnected), done, "Not connected", "textFaint", "connect", false},
      {"connecting", ModelScene::signedIn, TunnelState::of(Kind::connecting), done, "Connecting…", "amber", "cancel", false},
      {"connected", ModelScene::signedIn, TunnelState::of(Kind::connected), done, "Protected", "mint", "disconnect", true},
      {"disconnecting", ModelScene::signedIn, TunnelState::of(Kind::disconnecting), done, "Disconnecting…", "amber", "cancel", false},
      {"failed", ModelScene::signedIn, TunnelState::failed("The server did not answer", true), done, "Not connected", "rose", "connect", false},
      {"set-up not ready", ModelScene::signedIn, TunnelState::of(Kind::disconnected), {true, false, false}, "Not connected", "textFaint", "setup", false},
      {"running from elsewhere", ModelScene::signedOut, TunnelState::of(Kind::disconnected), {false, true, true}, "Signed out", "textFaint", "setup", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRig p;
    // Set before the scene is applied, so the panel already has these facts when the model's
    // changes reach it.
    p.panel.setSetupFacts([s = c.setup] { return s; });
    p.scene(c.scene);
    // The new state passes through the model first and Qt's event queue after it, so settle() has
    // to come before flush(); reading the panel earlier could show the previous state.
    p.rig.tunnel.setState(c.tunnel);
    p.rig.settle();
    p.flush();
    EXPECT_EQ(p.panel.title(), u(c.title));
    EXPECT_EQ(p.panel.dotTone(), u(c.tone));
    EXPECT_EQ(p.panel.mainKind(), u(c.main));
    EXPECT_EQ(p.panel.canPause(), c.pause);
  }
}

TEST(TrayPanel, SecondLineAndAccount) {
  PanelRig p;
  p.scene(ModelScene::signedIn);
  EXPECT_EQ(p.panel.secondLine(), QStringLiteral("203.0.113.24 · Lithuania"));
  p.model().setWhoami(std::nullopt);
  p.flush();
  EXPECT_EQ(p.panel.secondLine(), QStringLiteral("Checking your address…"));
  // The address is still unknown at this point, so this also shows that a failure's message comes
  // before the "Checking" text.
  p.rig.tunnel.setState(TunnelState::failed("The server did not answer", true));
  p.rig.settle();
  p.flush();
  EXPECT_EQ(p.panel.secondLine(), QStringLiteral("The server did not answer"));
  EXPECT_EQ(p.panel.secondTone(), QStringLiteral("rose"));
  EXPECT_EQ(p.panel.avatar(), QStringLiteral("U"));
  p.model().setAccount(Account{"1", std::string("_7x@example.org"), 5, false, false});
  p.flush();
  EXPECT_EQ(p.panel.avatar(), QStringLiteral("7"));
  // With no address to take a character from, the avatar falls back to "W" and the label to
  // "Account".
  p.model().setAccount(Account{"1", std::nullopt, 5, false, false});
  p.flush();
  EXPECT_EQ(p.panel.avatar(), QStringLiteral("W"));
  EXPECT_EQ(p.panel.accountLabel(), QStringLiteral("Account"));

  // Whole seconds are split into hours, minutes and seconds: 3725 = 1 * 3600 + 2 * 60 + 5. Hours
  // run on past a day, so 90000 gives 25:00:00, and a negative time is shown as zero.
  EXPECT_EQ(TrayPanelModel::duration(59), QStringLiteral("00:00:59"));
  EXPECT_EQ(TrayPanelModel::duration(3725), QStringLiteral("01:02:05"));
  EXPECT_EQ(TrayPanelModel::duration(90000), QStringLiteral("25:00:00"));
  EXPECT_EQ(TrayPanelModel::duration(-4), QStringLiteral("00:00:00"));
}

// Another VPN app, found by the watch's passes (three in a row, 5 s apart) while the panel is shown.
struct OtherVpnRig {
  // The callbacks keep `this` and read the members when a pass runs, so a test can change `found`
  // between passes. It also means the rig must not be moved.
  OtherVpnRig(Clock& clock, boost::asio::any_io_executor main)
      : foreign(clock, nullptr,
                ForeignTunnelWatch::Sources{
                    .ownAddress = [] { return std::optional<std::string>(); },
                    .busy = [] { return false; },
                    .detect =
                        [this](const std::optional<std::string>&, bool) {
                          // Counted whether or not anything is found, so a test can tell that the
                          // passes have stopped.
                          ++passes;
                          return found ? std::vector<std::string>{"tun9"} : std::vector<std::string>{};
                        },
                    .identify = [](const std::vector<std::string>&) {
                      // Gives a name but nothing to open the app with, and `launch` below is empty
                      // too, so the row's button can only lead to the settings.
                      return std::optional<ForeignTunnel::Other>(ForeignTunnel::Other{"Example VPN", std::nullopt});
                    },
                }),
        watch(foreign, std::move(main),
              {.launch = {}, .openSettings = [this](const std::string& link) {
                 // Records the link instead of opening it and reports success.
                 opened.push_back(link);
                 return true;
               }}) {}
  bool found = true;
  int passes = 0;
  std::vector<std::string> opened;
  // Declared after the values its callbacks use and before `watch`, which is built from it.
  // Destruction runs the other way round, so the watch goes first.
  ForeignTunnelWatch foreign;
  OtherVpnWatch watch;
};

TEST(TrayPanel, AnotherVpnTakesTheSecondLineAndTheConnectedTitle) {
  PanelRig p;
  OtherVpnRig other(p.rig.clock, p.rig.io.get_executor());
  p.adapter->setOtherVpn(&other.watch);
  p.scene(ModelScene::signedIn);
  EXPECT_FALSE(other.watch.watching()) << "the watch runs only while the panel is on screen";
  p.panel.setTicking(true);
  EXPECT_TRUE(other.watch.watching());
  // Virtual time: passes at 0, 5 and 10 s are the three in a row that are needed, and 11 s is just
  // past the third.
  p.rig.clock.advance(11s);
  p.rig.settle();
  p.flush();
  ASSERT_TRUE(p.panel.anotherVpn());
  EXPECT_EQ(p.panel.otherVpnLine(), QStringLiteral("Turn off your other VPN app · Example VPN"));
  EXPECT_EQ(p.panel.otherVpnOpenLabel(), QStringLiteral("VPN settings"));
  EXPECT_EQ(p.panel.otherVpnMessage(), QStringLiteral("Turn off your other VPN app so Wren can protect you."));
  EXPECT_TRUE(p.panel.otherVpnWhy().startsWith(QStringLiteral("Another VPN app is running")));

  struct Case {
    const char* name;
    TunnelState tunnel;
    const char *title, *tone;
    bool row;
    const char* second;
  };
  // In each case either the row shows or the second line has text, never both. A failure with a
  // message takes the place of the row; one without a message leaves the row standing.
  const Case cases[] = {
      {"connected", TunnelState::of(Kind::connected), "Not protected", "amber", true, ""},
      {"disconnected", TunnelState::of(Kind::disconnected), "Not connected", "textFaint", true, ""},
      {"connecting", TunnelState::of(Kind::connecting), "Connecting…", "amber", true, ""},
      {"disconnecting", TunnelState::of(Kind::disconnecting), "Disconnecting…", "amber", true, ""},
      {"failed without a message", TunnelState::failed("", false), "Not connected", "rose", true, ""},
      {"a failure's message still shows", TunnelState::failed("The server did not answer", true), "Not connected",
       "rose", false, "The server did not answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p.rig.tunnel.setState(c.tunnel);
    p.rig.settle();
    p.flush();
    EXPECT_EQ(p.panel.title(), u(c.title));
    EXPECT_EQ(p.panel.dotTone(), u(c.tone));
    EXPECT_EQ(p.panel.otherVpnRow(), c.row);
    EXPECT_EQ(p.panel.secondLine(), u(c.second));
  }

  // The row's button opens the VPN settings when the other app cannot be opened.
  p.panel.openOtherVpn();
  // The callback that records links is the settings one, so an entry here means the button ended
  // up there.
  EXPECT_FALSE(other.opened.empty());

  // The first pass that finds none withdraws the row; connected reads "Protected" again.
  p.rig.tunnel.setState(TunnelState::of(Kind::connected));
  other.found = false;
  // One interval of 5 s is enough: finding another VPN takes three passes, but a single pass
  // without one withdraws it.
  p.rig.clock.advance(6s);
  p.rig.settle();
  p.flush();
  EXPECT_FALSE(p.panel.otherVpnRow());
  EXPECT_EQ(p.panel.title(), QStringLiteral("Protected"));
  EXPECT_EQ(p.panel.dotTone(), QStringLiteral("mint"));
  EXPECT_FALSE(p.panel.secondLine().isEmpty()) << "the address text is back";

  // A hidden panel stops the passes.
  p.panel.setTicking(false);
  EXPECT_FALSE(other.watch.watching());
  // Taken after the panel is hidden. The 20 s that follow would hold several passes at 5 s each,
  // so an unchanged count proves that they stopped.
  const int passes = other.passes;
  p.rig.clock.advance(20s);
  p.rig.settle();
  EXPECT_EQ(other.passes, passes);
  // `other` is declared after `p` and destroyed before it, so the adapter has to let go of the
  // watch here. The panel is detached first, so it is no longer reading through the adapter when
  // the watch is taken away.
  p.panel.setAdapter(nullptr);
  p.adapter->setOtherVpn(nullptr);
}

// ---- The StatusNotifierItem on the bus ----

using FakeWatcher = ::wren::test::FakeTrayWatcher;

// Returns the pending call without waiting. The tray item lives on this same thread, so a caller
// has to run events, as waitFor() does, before it can read the reply.
QDBusPendingCall callItem(FakeWatcher& w, const QString& service, const QString& iface, const QString& method,
                          const QVariantList& args) {
  return w.callItem(service, iface, method, args);
}

// A model, its adapter and a QML engine, with the tray controller left out until make() is called.
// A test can thus decide what is in place first, such as a watcher on the bus or another VPN's
// watch on the adapter.
struct TrayRig {
  TrayRig() {
    rig.make();
    adapter = std::make_unique<ModelAdapter>(rig.model, rig.io.get_executor());
    test::root().install(engine);
  }
  // Drops the controller while the engine, the adapter and the counters its callbacks write to
  // still exist.
  ~TrayRig() { tray.reset(); }
  void make() {
    tray = std::make_unique<TrayController>(adapter.get(), &engine, [this] { ++quits; }, QDBusConnection::sessionBus());
    // A fixed black keeps the icon's colour from depending on the desktop the test runs on.
    tray->setHooks({.openMain = [this] { ++opens; }, .iconColor = [] { return QColor(Qt::black); }});
  }
  ::wren::test::ModelRig rig;
  std::unique_ptr<ModelAdapter> adapter;
  QQmlEngine engine;
  std::unique_ptr<TrayController> tray;
  int quits = 0;
  int opens = 0;
};

TEST(TrayStatusItem, RegistersAndOpensThePanelOnActivation) {
  // Everything below goes over the session bus, so without one the test ends here with a clear
  // message instead of running into timeouts.
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
  FakeWatcher watcher(QStringLiteral("tray-watcher-1"));
  ASSERT_TRUE(watcher.registered);
  TrayRig t;
  t.make();
  ASSERT_TRUE(t.tray->statusItem().published());
  const QString service = t.tray->statusItem().serviceName();
  // Known and present are two separate answers. Until the bus has replied, an absent host cannot
  // be told from one not heard of yet, so presence is read only after this wait.
  ASSERT_TRUE(waitFor([&] { return t.tray->trayHostKnown(); }));
  EXPECT_TRUE(t.tray->trayHostPresent());
  // Comparing the whole list shows that the item registered once, under its own service name.
  EXPECT_EQ(watcher.itemList, QStringList{service});

  // The icon travels as pixmaps: 20 x 16 and its larger scales, ARGB in network byte order.
  auto get = callItem(watcher, service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
  ASSERT_TRUE(waitFor([&] { return get.isFinished(); }));
  QDBusPendingReply<QDBusVariant> reply = get;
  ASSERT_FALSE(reply.isError()) << reply.error().message().toStdString();
  SniPixmaps pixmaps;
  // The property comes as a D-Bus variant holding a still packed argument, which is unpacked here
  // into the list of pixmaps.
  qvariant_cast<QDBusArgument>(reply.value().variant()) >> pixmaps;
  ASSERT_EQ(pixmaps.size(), 3);
  EXPECT_EQ(pixmaps[0].width, 20);
  EXPECT_EQ(pixmaps[0].height, 16);
  EXPECT_EQ(pixmaps[2].width, 40);
  // Four bytes for each pixel, 20 * 16 * 4 = 1280, with no padding at the ends of the rows.
  EXPECT_EQ(pixmaps[0].argb.size(), 20 * 16 * 4);
  EXPECT_EQ(t.tray->iconKind(), TrayIconKind::off);

  // A click on the icon opens the panel; Escape with nothing highlighted closes it.
  QSignalSpy opened(t.tray.get(), &TrayController::panelOpened);
  // Sent with the point (0, 0), which the placement treats as no position, so the panel has to
  // open without one. The test waits for the panel itself and not for the call's reply.
  auto activate = callItem(watcher, service, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"),
                           {0, 0});
  ASSERT_TRUE(waitFor([&] { return t.tray->panelOpen(); }));
  QQuickWindow* panel = t.tray->panelWindow();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->width(), 320);
  EXPECT_TRUE(panel->flags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
  // Activation is only asked for, and the result of the wait is dropped: not every platform makes
  // a test window active, and the key below is sent straight to the window.
  panel->requestActivate();
  (void)QTest::qWaitForWindowActive(panel, 2000);
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return !t.tray->panelOpen(); }));

  // The item offers no menu of its own, so the host passes a right click on: it opens the same panel.
  auto all = callItem(watcher, service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"),
                      {QStringLiteral("org.kde.StatusNotifierItem")});
  ASSERT_TRUE(waitFor([&] { return all.isFinished(); }));
  QDBusPendingReply<QVariantMap> properties = all;
  ASSERT_FALSE(properties.isError()) << properties.error().message().toStdString();
  EXPECT_FALSE(properties.value().contains(QStringLiteral("Menu")));
  // A property that is absent would also read as false here, so this accepts either way of saying
  // that the item is not a menu.
  EXPECT_FALSE(properties.value().value(QStringLiteral("ItemIsMenu")).toBool());
  auto rightClick = callItem(watcher, service, QStringLiteral("org.kde.StatusNotifierItem"),
                             QStringLiteral("ContextMenu"), {0, 0});
  ASSERT_TRUE(waitFor([&] { return t.tray->panelOpen(); }));
  // The same window is shown again; closing the panel hides it and does not destroy it.
  EXPECT_EQ(t.tray->panelWindow(), panel);
  t.tray->closePanel();
  EXPECT_TRUE(waitFor([&] { return !t.tray->panelOpen(); }));

  // The panel's footer asks to quit through the app's one quit request.
  t.tray->panelModel().quit();
  EXPECT_EQ(t.quits, 1);
}

TEST(TrayStatusItem, WithoutAWatcherNoTrayHostUntilOneComes) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
  TrayRig t;
  t.make();
  QSignalSpy changes(t.tray.get(), &TrayController::trayHostPresentChanged);
  // The answer also becomes known when nobody is there to give it: with no watcher on the bus the
  // controller settles on "no host" instead of staying undecided.
  ASSERT_TRUE(waitFor([&] { return t.tray->trayHostKnown(); }));
  EXPECT_FALSE(t.tray->trayHostPresent());
  // A tray that starts later picks the icon up.
  FakeWatcher watcher(QStringLiteral("tray-watcher-2"));
  ASSERT_TRUE(watcher.registered);
  // make() is not called again, so the item has to notice the watcher's arrival by itself and
  // register then.
  EXPECT_TRUE(waitFor([&] { return t.tray->trayHostPresent(); }));
  EXPECT_EQ(watcher.itemList, QStringList{t.tray->statusItem().serviceName()});
}

// Closing the last window weighs whether a tray host shows the icon from what the icon has learnt.
// The watcher here answers on this thread, so a synchronous bus call from the check would wait out
// its whole timeout (and then find no host).
TEST(TrayStatusItem, ClosingTheLastWindowWaitsOnNoBusCall) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
  // Held by pointer so that the test can take the tray host off the bus halfway through.
  auto watcher = std::make_unique<FakeWatcher>(QStringLiteral("tray-watcher-3"));
  ASSERT_TRUE(watcher->registered);
  TrayRig t;
  t.make();
  // The check uses only what the icon has already learnt, so that knowledge has to be there before
  // the first weighing.
  ASSERT_TRUE(waitFor([&] { return t.tray->trayHostKnown(); }));
  ASSERT_TRUE(t.tray->trayHostPresent());
  bool trayOn = true;
  // The facts are functions and are asked again at each weighing, so changing `trayOn` or dropping
  // the watcher alters the answer of this one check.
  const UnseenCheck check(UnseenCheck::Facts{
      .mainShown = [] { return false; },
      .settingsShown = [] { return false; },
      .showInTray = [&] { return trayOn; },
      .tray = [&]() -> const TrayController* { return trayOn ? t.tray.get() : nullptr; },
  });
  using U = LaunchRules::Unseen;
  const auto weighed = [&](bool trayTurnedOff) {
    QElapsedTimer took;
    took.start();
    const U answer = check.weigh(trayTurnedOff);
    // Reading stored state takes far less than 50 ms, while a blocking call to the watcher on this
    // thread would run into the bus timeout, which is normally counted in seconds.
    EXPECT_LT(took.elapsed(), 50) << "the check waited";
    return answer;
  };
  EXPECT_EQ(weighed(false), U::stay) << "the tray host shows the icon";
  trayOn = false;
  EXPECT_EQ(weighed(true), U::showMain) << "the icon turned off with the main window closed";
  // The facts are the same as in the line before and only the argument differs: turning the icon
  // off by hand brings the main window back, while an ordinary close with no icon quits.
  EXPECT_EQ(weighed(false), U::quit) << "no icon, no window";
  // The host goes: the icon learns it from the bus, and the next close quits.
  trayOn = true;
  watcher.reset();
  ASSERT_TRUE(waitFor([&] { return !t.tray->trayHostPresent(); }));
  // The controller still exists and the setting is still on. The missing host alone makes the icon
  // count as unseen.
  EXPECT_EQ(weighed(false), U::quit);
}

TEST(TrayPanelWindow, KeysReachTheViewModel) {
  TrayRig t;
  t.make();
  AppModelScenes::apply(*t.rig.model, ModelScene::signedIn);
  QCoreApplication::processEvents();
  // Opened directly at a point, so this test needs no watcher on the bus.
  t.tray->openPanel(QPoint(300, 10));
  QQuickWindow* panel = t.tray->panelWindow();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  panel->requestActivate();
  (void)QTest::qWaitForWindowActive(panel, 2000);
  QTest::keyClick(panel, Qt::Key_Down);
  QTest::keyClick(panel, Qt::Key_Down);
  // The first Down highlights "fastest" and the second "lt-1", which proves that each key reached
  // the view model exactly once.
  EXPECT_EQ(t.tray->panelModel().highlightedId(), QStringLiteral("lt-1"));
  auto* list = panel->findChild<QQuickItem*>(QStringLiteral("trayLocations"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), 150);
  // The last row of seven scrolls into view.
  auto fleet = AppModelScenes::sampleFleet();
  fleet.push_back(::wren::test::ModelRig::server("ee-1"));
  fleet.push_back(::wren::test::ModelRig::server("ee-2"));
  t.rig.model->setFleet(fleet);
  QCoreApplication::processEvents();
  // The highlight starts on row 1, so five presses reach row 6 and the other two have to leave it
  // there.
  for (int i = 0; i < 7; ++i) QTest::keyClick(panel, Qt::Key_Down);
  EXPECT_EQ(t.tray->panelModel().highlightedIndex(), 6);
  QCoreApplication::processEvents();
  // Seven rows of 30 are 210 high in a view of 150, so showing the last one means scrolling by 60.
  // The half pixel allows for rounding.
  EXPECT_GE(list->property("contentY").toDouble(), 2 * 30 - 0.5);
  t.tray->closePanel();
}

TEST(TrayPanelWindow, TheOtherVpnRowStandsUnderTheTitle) {
  TrayRig t;
  OtherVpnRig other(t.rig.clock, t.rig.io.get_executor());
  // Attached before make(), so the controller's panel finds the watch on the adapter from the
  // start.
  t.adapter->setOtherVpn(&other.watch);
  t.make();
  AppModelScenes::apply(*t.rig.model, ModelScene::signedIn);
  t.rig.tunnel.setState(TunnelState::of(Kind::connected));
  t.rig.settle();
  QCoreApplication::processEvents();
  t.tray->openPanel(QPoint(300, 10));
  QQuickWindow* panel = t.tray->panelWindow();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  EXPECT_TRUE(other.watch.watching()) << "the watch runs while the panel is on screen";
  auto* row = panel->findChild<QQuickItem*>(QStringLiteral("panelOtherVpn"));
  ASSERT_NE(row, nullptr);
  // The row is part of the panel from the beginning and merely hidden, so the same item can be
  // checked again once the passes have found something.
  EXPECT_FALSE(row->isVisible());
  // Just past the third pass, with the passes having started when the panel came on screen.
  t.rig.clock.advance(11s);
  t.rig.settle();
  QCoreApplication::processEvents();
  EXPECT_TRUE(row->isVisible());
  auto* title = panel->findChild<QQuickItem*>(QStringLiteral("panelTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("Not protected"));
  auto* open = panel->findChild<QQuickItem*>(QStringLiteral("panelOtherVpnOpen"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->property("text").toString(), QStringLiteral("VPN settings"));
  t.tray->closePanel();
  QCoreApplication::processEvents();
  // Closing the panel has to stop the watch, not only hide the row.
  EXPECT_FALSE(other.watch.watching());
  // The controller goes first, since its panel reads through the adapter. The adapter then lets go
  // of the watch, because `other` is destroyed before `t`.
  t.tray.reset();
  t.adapter->setOtherVpn(nullptr);
}

// While connected the panel's title row holds the dot and the title at its start and the connected
// time at its end, on one line; the second line comes under them.
TEST(TrayPanelWindow, TheConnectedTimeEndsTheTitleRow) {
  TrayRig t;
  t.make();
  AppModelScenes::apply(*t.rig.model, ModelScene::signedIn);
  // 75 seconds should read 00:01:15. Only the "00:01:" part is checked further down, which leaves
  // a slow run 45 seconds before the minute changes. It is set before the state, so the connection
  // already has its start when it is announced.
  t.rig.tunnel.since = std::chrono::system_clock::now() - std::chrono::seconds(75);
  t.rig.tunnel.setState(TunnelState::of(Kind::connected));
  t.rig.settle();
  QCoreApplication::processEvents();
  t.tray->openPanel(QPoint(300, 10));
  QQuickWindow* panel = t.tray->panelWindow();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
  auto* title = panel->findChild<QQuickItem*>(QStringLiteral("panelTitle"));
  auto* clock = panel->findChild<QQuickItem*>(QStringLiteral("panelClock"));
  auto* second = panel->findChild<QQuickItem*>(QStringLiteral("panelSecondLine"));
  ASSERT_NE(title, nullptr);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(clock->isVisible());
  EXPECT_TRUE(clock->property("text").toString().startsWith(QStringLiteral("00:01:"))) << clock->property("text").toString().toStdString();
  // The three items may have different parents, so their rectangles are mapped to the scene before
  // they are compared.
  const QRectF titleAt = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
  const QRectF clockAt = clock->mapRectToScene(QRectF(0, 0, clock->width(), clock->height()));
  const QRectF secondAt = second->mapRectToScene(QRectF(0, 0, second->width(), second->height()));
  // The centres are compared, not the tops, because the two texts may differ in height and still
  // share a line.
  EXPECT_LT(std::abs(titleAt.center().y() - clockAt.center().y()), 2.0) << "the time sits on the title's line";
  EXPECT_GE(clockAt.left(), titleAt.right()) << "the time comes after the title";
  // The panel is 320 wide, so the time has to end beyond 280; the 40 leaves room for the margin.
  EXPECT_GT(clockAt.right(), panel->width() - 40) << "the time ends the row";
  // A hidden item still has a position, so the check below means something only if the line is
  // really shown.
  ASSERT_TRUE(second->isVisible());
  // For a review: the picture of the panel, where WREN_TEST_PICTURES names a folder.
  if (const QByteArray folder = qgetenv("WREN_TEST_PICTURES"); !folder.isEmpty())
    panel->grabWindow().save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("tray-panel-connected.png")));
  // Measured from the lower of the two bottoms, since either the title or the time may be the
  // taller one. The half pixel allows for fractional text heights.
  EXPECT_GE(secondAt.top(), std::max(titleAt.bottom(), clockAt.bottom()) - 0.5) << "the second line comes under the row";
  t.tray->closePanel();
}

}  // namespace
}  // namespace trayTest
}  // namespace wren::ui

#include "TrayTest.moc"
