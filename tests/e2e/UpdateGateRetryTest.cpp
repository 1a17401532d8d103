// The update-required gate of a client running as its app file shows the update it started: while
// the download hangs, what it does with its button waiting; when the download host refuses, the
// failure with "Try again"; and the second try installs and quits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QQuickItem>

#include "EndToEndRig.h"
#include "UpdateGateSteps.h"

namespace wren::ui::e2e {
namespace updateGateRetryTest {
namespace {

namespace fs = std::filesystem;

// The gate shows the update it started: while the download hangs, what it does with its button
// waiting; when the download host refuses, the failure with "Try again"; and the second try installs.
// The release was already offered at the start and put off with "Later" (the newcomer's steps).
TEST(UpdateGateRetry, TheGateShowsTheDownloadItsFailureAndTriesAgain) {
  Peers peers;
  AppFileRelease release(*peers.service);
  if (::testing::Test::HasFailure()) return;
  test::ServiceSimulator& download = release.download;

  // Pictures of the gate for review, where asked for.
  auto picture = [](QQuickWindow& window, const char* name) {
    const char* dir = std::getenv("WREN_GATE_PICTURES");
    if (!dir || !*dir) return;
    fs::create_directories(dir);
    window.grabWindow().save(QString::fromStdString((fs::path(dir) / name).string()));
  };
  auto text = [](QQuickItem* gate, const char* name) {
    auto* item = gate->findChild<QQuickItem*>(QString::fromLatin1(name));
    return item && item->isVisible() ? item->property("text").toString() : QString();
  };

  bool retried = false;
  bool stayed = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      auto* gate = meetUpdateGate(window, adapter, *peers.service);
      if (!gate) return;
      auto* action = gate->findChild<QQuickItem*>(QStringLiteral("action"));
      ASSERT_NE(action, nullptr);
      // The download host takes the connection and sends nothing.
      download.behave(443, test::ServiceSimulator::Mode::silent);
      pressUpdateNow(window, gate);
      EXPECT_TRUE(waitFor([&] { return text(gate, "detail") == QStringLiteral("Downloading\u2026"); }, 30s))
          << "the gate says the download runs; detail: " << text(gate, "detail").toStdString();
      EXPECT_FALSE(action->isEnabled()) << "the button waits while the update runs";
      EXPECT_EQ(action->property("text").toString(), QStringLiteral("Installing\u2026"));
      picture(window, "gate-downloading.png");
      // Then refuses it: the held connection ends and nothing listens.
      download.behave(443, test::ServiceSimulator::Mode::refuse);
      EXPECT_TRUE(waitFor([&] { return action->isEnabled(); }, 60s)) << "the failure ends the wait";
      EXPECT_EQ(text(gate, "detail"),
                QStringLiteral("The download didn\u2019t finish. Check your connection and try again."));
      EXPECT_EQ(action->property("text").toString(), QStringLiteral("Try again"));
      picture(window, "gate-download-failed.png");
      if (::testing::Test::HasFailure()) return;
      // The host answers again: "Try again" installs.
      download.behave(443, test::ServiceSimulator::Mode::answer);
      click(window, action);
      retried = true;
    }();
    if (!retried) {
      QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
      return;
    }
    quitIfStillRunning(window, stayed);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(retried);
  EXPECT_FALSE(stayed) << "the client did not quit for the update within two minutes";
  release.expectInstalled();
  // The refused download is logged as the updater's error; nothing else warns.
  for (const auto& line : warnings.taken()) {
    EXPECT_TRUE(line.contains(QStringLiteral("update:"))) << line.toStdString();
  }
}

}  // namespace
}  // namespace updateGateRetryTest
}  // namespace wren::ui::e2e
