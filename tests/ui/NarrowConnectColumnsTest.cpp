// The narrow connect screen's columns as a user meets them over a signed-in, connected model: what the
// phone, quiet and regular columns hold and where the quiet pause line stands, the address line and
// rows that push the connection details page (closed again by its close button or Escape), and the
// quiet column's pause line pausing the connection.
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTest>

#include <map>
#include <string>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace narrowConnectColumnsTest {
namespace {

QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

struct Column {
  const char* name;
  int width;
  int height;
  bool quiet;
};

constexpr Column phone{"phone", 390, 760, false};
constexpr Column quietColumn{"quiet", 390, 760, true};
constexpr Column regular{"regular", 610, 760, false};

// The connect screen over a signed-in model connected for three minutes.
struct Screen {
  explicit Screen(const Column& c)
      : scene(QStringLiteral("NarrowConnectView { width: parent ? parent.width : 0; height: parent ? parent.height : 0; "
                             "look.quiet: %1 }")
                  .arg(c.quiet ? QStringLiteral("true") : QStringLiteral("false")),
              c.width, c.height) {
    rig.scene(ModelScene::signedIn);
    rig.rig.tunnel.since = std::chrono::system_clock::now() - std::chrono::minutes(3);
    rig.rig.tunnel.counters = ModelTunnel::Counters{123456, 7890};
    rig.rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
    scene.rootItem()->setSize({qreal(c.width), qreal(c.height)});
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    flush();
  }
  void flush() {
    rig.flush();
    scene.settle();
    rig.flush();
    scene.grab();
  }
  // One shown item of `name`; fails the test when there is not exactly one.
  QQuickItem* shown(const char* name) {
    const auto items = scene.shownItems(name);
    EXPECT_EQ(items.size(), 1) << name;
    return items.size() == 1 ? items.front() : nullptr;
  }
  void click(QQuickItem* item) {
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, box(item).center().toPoint());
    flush();
  }
  bool detailsShown() { return !scene.shownItems("connectionDetails").isEmpty(); }

  test::DesktopModelRig rig;
  test::Scene scene;
};

// Keeps the window's picture under the build's artefacts/narrow for review (when the build is known).
void keep(Screen& s, const std::string& name) {
  const QString build = qEnvironmentVariable("WREN_BUILD_DIR");
  if (build.isEmpty()) return;
  const QString folder = build + QStringLiteral("/artefacts/narrow");
  QDir().mkpath(folder);
  EXPECT_TRUE(s.scene.grab().save(folder + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png")));
}

TEST(NarrowConnectColumns, EachColumnHoldsItsPieces) {
  const char* pieces[] = {"home_ip_line",    "home_quiet_address", "home_ip_address", "quietPauseLine",
                          "home_server_tile", "home_locations"};
  const struct {
    Column column;
    std::map<std::string, bool> holds;
  } cases[] = {
      {phone,
       {{"home_ip_line", true}, {"home_quiet_address", false}, {"home_ip_address", false},
        {"quietPauseLine", false}, {"home_server_tile", true}, {"home_locations", true}}},
      {quietColumn,
       {{"home_ip_line", false}, {"home_quiet_address", true}, {"home_ip_address", false},
        {"quietPauseLine", true}, {"home_server_tile", true}, {"home_locations", true}}},
      {regular,
       {{"home_ip_line", false}, {"home_quiet_address", false}, {"home_ip_address", true},
        {"quietPauseLine", false}, {"home_server_tile", true}, {"home_locations", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column.name);
    Screen s(c.column);
    for (const char* piece : pieces) {
      EXPECT_EQ(s.scene.shownItems(piece).size(), c.holds.at(piece) ? 1 : 0) << piece;
    }
    EXPECT_FALSE(s.detailsShown());
    if (c.column.quiet) {
      // Under the hero the session line keeps 52 points, then the 44-point pause line, then 8 points
      // to the address row; connected, its "Pause" chip shows.
      auto* line = s.shown("quietPauseLine");
      auto* address = s.shown("home_quiet_address");
      auto* session = s.shown("quietSession");
      ASSERT_TRUE(line && address && session);
      EXPECT_DOUBLE_EQ(box(line).height(), 44);
      EXPECT_DOUBLE_EQ(box(line).top(), box(session).bottom());
      EXPECT_DOUBLE_EQ(box(address).top(), box(line).bottom() + 8);
      EXPECT_EQ(s.scene.shownItems("pauseChip").size(), 1);
    }
    if (std::string(c.column.name) == "regular") {
      // The address row says "Current IP" while the hero's address is live.
      auto* title = s.shown("home_ip_address_title");
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->property("text").toString(), QStringLiteral("Current IP"));
    }
    for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
  }
}

TEST(NarrowConnectColumns, AddressLinesPushTheDetailsPageAndItCloses) {
  const struct {
    Column column;
    const char* tapped;
    bool byEscape;
  } cases[] = {
      {phone, "home_ip_line", false},
      {quietColumn, "home_quiet_address", true},
      {regular, "home_ip_address", false},
      {{"wide", 900, 700, false}, "home_ip_address", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column.name) + " " + c.tapped);
    Screen s(c.column);
    auto* row = s.shown(c.tapped);
    ASSERT_NE(row, nullptr);
    keep(s, std::string("connect-") + c.column.name);
    s.click(row);
    ASSERT_TRUE(s.detailsShown());
    keep(s, std::string("connect-") + c.column.name + "-details");
    // The page covers the screen: a click where the row was does not reach it.
    s.click(row);
    EXPECT_TRUE(s.detailsShown());
    if (c.byEscape) {
      QTest::keyClick(&s.scene.window(), Qt::Key_Escape);
      s.flush();
    } else {
      auto* close = s.shown("details_close");
      ASSERT_NE(close, nullptr);
      s.click(close);
    }
    EXPECT_FALSE(s.detailsShown());
    // And it opens again.
    s.click(row);
    EXPECT_TRUE(s.detailsShown());
    for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
  }
}

TEST(NarrowConnectColumns, TheDetailsPageListsItsFiguresAsRowsAtTheLargestTextSizes) {
  for (double scale : {1.0, 1.6}) {
    SCOPED_TRACE(scale);
    Screen s(regular);
    test::root().theme().setTextScale(scale);
    s.flush();
    auto* row = s.shown("home_ip_address");
    ASSERT_NE(row, nullptr);
    s.click(row);
    ASSERT_TRUE(s.detailsShown());
    const bool large = scale > 1.5;
    EXPECT_EQ(s.scene.shownItems("details_stats").size(), large ? 0 : 1);
    EXPECT_EQ(s.scene.shownItems("details_stats_rows").size(), large ? 1 : 0);
    if (large) {
      keep(s, "connect-regular-details-largest-text");
      const auto values = s.scene.shownItems("details_figure_value");
      ASSERT_EQ(values.size(), 3);
      // The connected time, then the two counters.
      EXPECT_TRUE(values[0]->property("text").toString().startsWith(QStringLiteral("00:0")));
      EXPECT_FALSE(values[1]->property("text").toString().isEmpty());
      // Every value lies inside the page.
      for (auto* v : values) EXPECT_LE(box(v).right(), regular.width);
    }
    for (const auto& w : s.scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
  }
  test::root().theme().setTextScale(1.0);
}

TEST(NarrowConnectColumns, TheQuietPauseLinePausesTheConnection) {
  Screen s(quietColumn);
  auto* chip = s.shown("pauseChip");
  ASSERT_NE(chip, nullptr);
  s.click(chip);
  auto* five = s.shown("pause5");
  ASSERT_NE(five, nullptr);
  s.click(five);
  EXPECT_TRUE(s.rig.model().pausedUntil().has_value());
  // Paused, the line offers no pause and keeps its place.
  EXPECT_TRUE(s.scene.shownItems("pauseChip").isEmpty());
  EXPECT_EQ(s.scene.shownItems("quietPauseLine").size(), 1);
}

// The screen is made before it has a model; the adapter arrives after, and the model then moves
// through its states: the hero's title and sub-line (or failure card) follow in every column.
TEST(NarrowConnectColumns, TheHeroFollowsAModelThatArrivesAfterTheScreen) {
  enum class Move { disconnected, connecting, connected, paused, failed, signedOut };
  const struct {
    Move move;
    const char* name;
    // Title in the phone and quiet columns, then in the regular column.
    const char* title;
    const char* regularTitle;
    // The sub-line; "paused" takes the model's pause line, "failed" reads the failure card.
    const char* detail;
  } cases[] = {
      {Move::disconnected, "disconnected", "Not connected", "Not connected", "Tap Connect to finish setup"},
      {Move::connecting, "connecting", "Connecting", "Connecting", "Connecting securely\u2026"},
      {Move::connected, "connected for 3 minutes", "Protected", "You\u2019re protected", ""},
      {Move::paused, "paused", "Paused", "Paused", nullptr},
      {Move::failed, "failed", "Connection failed", "Connection failed", "The server did not answer."},
      {Move::signedOut, "signed out", "Sign in to connect", "Sign in to connect", "Tap Connect to sign in"},
  };
  for (const Column& column : {phone, quietColumn, regular}) {
    SCOPED_TRACE(column.name);
    test::DesktopModelRig rig;
    test::Scene scene(QStringLiteral("NarrowConnectView { width: parent ? parent.width : 0; height: parent ? "
                                     "parent.height : 0; look.quiet: %1 }")
                          .arg(column.quiet ? QStringLiteral("true") : QStringLiteral("false")),
                      column.width, column.height);
    scene.rootItem()->setSize({qreal(column.width), qreal(column.height)});
    scene.settle();
    scene.grab();
    auto flush = [&] {
      rig.flush();
      scene.settle();
      rig.flush();
      scene.grab();
    };
    scene.rootItem()->setProperty("adapter", QVariant::fromValue(rig.adapter.get()));
    rig.scene(ModelScene::signedIn);
    flush();
    ASSERT_FALSE(rig.model().hasConfig());
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto& tunnel = rig.rig.tunnel;
      switch (c.move) {
        case Move::disconnected: tunnel.setState(TunnelState::of(TunnelState::Kind::disconnected)); break;
        case Move::connecting: tunnel.setState(TunnelState::of(TunnelState::Kind::connecting)); break;
        case Move::connected:
          tunnel.since = std::chrono::system_clock::now() - std::chrono::minutes(3);
          tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
          break;
        case Move::paused:
          rig.model().setPausedUntil(std::chrono::system_clock::now() + std::chrono::minutes(15));
          break;
        case Move::failed:
          rig.model().setPausedUntil(std::nullopt);
          tunnel.setState(TunnelState::failed("The server did not answer.", false));
          break;
        case Move::signedOut:
          tunnel.setState(TunnelState::of(TunnelState::Kind::disconnected));
          rig.scene(ModelScene::signedOut);
          break;
      }
      flush();
      const auto titles = scene.shownItems("home_hero_title");
      ASSERT_EQ(titles.size(), 1);
      EXPECT_EQ(titles.front()->property("text").toString().toStdString(),
                std::string(column.name) == "regular" ? c.regularTitle : c.title);
      std::string expected = c.detail ? c.detail : rig.model().pausedText().value_or("(none)");
      const auto details = scene.shownItems(c.move == Move::failed ? "home_hero_failure" : "home_hero_detail");
      if (expected.empty()) {
        EXPECT_TRUE(details.isEmpty());
      } else {
        ASSERT_EQ(details.size(), 1);
        EXPECT_EQ(details.front()->property("text").toString().toStdString(), expected);
      }
      if (c.move == Move::connected && column.quiet) {
        // The quiet column's picture with its real title and three minutes on the clock.
        const QString build = qEnvironmentVariable("WREN_BUILD_DIR");
        if (!build.isEmpty()) {
          QDir().mkpath(build + QStringLiteral("/artefacts/narrow"));
          EXPECT_TRUE(scene.grab().save(build + QStringLiteral("/artefacts/narrow/connect-quiet-3-minutes.png")));
        }
      }
    }
    for (const auto& w : scene.takeWarnings()) ADD_FAILURE() << w.toStdString();
  }
}

}  // namespace
}  // namespace narrowConnectColumnsTest
}  // namespace wren::ui
