// The scripted client of the demo's test (tests/e2e/demo-runs): run by scripts/run-local in place of
// `wren`, it is the whole application as `wren` runs it (the session's instance name, the standard
// VPN-service socket and the local deployment's service, which are the demo's simulators), and takes
// one step of the demo per process, as a user would through the window:
//   newcomer LANG ACTION    a fresh profile: the newcomer's sign-in and set-up
//   returning LANG ACTION   opens signed in and set up, with no sign-in and no set-up page
// then checks that the window is drawn in LANG and that a signed-in call (the device list) is
// answered ("demo-driver: <step>: up" on standard error), and ends with ACTION: "pick:<English name>"
// picks that language in the toolbar's picker (the application stores it and starts itself again,
// which runs the next step), "quit" (Ctrl+Q), or "stay" (runs on until it is ended).
// The steps are the lines of the file WREN_DEMO_DRIVER_STEPS; each process takes the first and
// writes the rest back. Each step reports "demo-driver: <step>: ok" on standard error as it ends.
// With WREN_DEMO_DRIVER_PICTURES set to a folder, each step saves the window there once it is up
// (NN-<step>.png, numbered in the order the steps ran).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <string>

#include "EndToEndRig.h"
#include "core/text/AppLanguage.h"
#include "platform/deploy/Deployment.h"
#include "ui/app/SingleInstance.h"

namespace wren::ui::e2e {
namespace demoDriver {
namespace {

struct Step {
  QString line;
  QString expect;
  std::string language;
  QString action;
};

// The first step of the file, removed from it.
std::optional<Step> takeStep(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  file.close();
  if (lines.isEmpty()) return std::nullopt;
  Step step;
  step.line = lines.takeFirst();
  const QStringList words = step.line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.size() != 3) return std::nullopt;
  step.expect = words[0];
  step.language = words[1].toStdString();
  step.action = words[2];
  QSaveFile rest(path);
  if (!rest.open(QIODevice::WriteOnly)) return std::nullopt;
  rest.write(lines.join(QLatin1Char('\n')).toUtf8());
  if (!rest.commit()) return std::nullopt;
  return step;
}

// The update the demo service offers is found again by each new process, and its page then covers
// the window: once the check has found it, the page is put off with Later.
void putOffUpdate(QQuickWindow& window) {
  auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
  ASSERT_NE(cover, nullptr);
  auto* updater = cover->property("updater").value<QObject*>();
  ASSERT_NE(updater, nullptr);
  ASSERT_TRUE(waitFor([&] { return updater->property("available").toBool(); }, 60s)) << "the update found";
  if (!updater->property("wanted").toBool()) return;
  QQuickItem* later = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        auto* update = visibleItem(window, "updatePage");
        later = update ? update->findChild<QQuickItem*>(QStringLiteral("secondary")) : nullptr;
        return later && later->isVisible() && later->isEnabled();
      },
      30s))
      << "the update page\n" << describe(window).toStdString();
  click(window, later);
  ASSERT_TRUE(waitFor([&] { return visibleItem(window, "updatePage") == nullptr; }, 10s)) << "the update page goes";
}

void savePicture(QQuickWindow& window, const QString& stepLine) {
  const QString folder = qEnvironmentVariable("WREN_DEMO_DRIVER_PICTURES");
  if (folder.isEmpty()) return;
  QDir dir(folder);
  ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
  const auto taken = dir.entryList({QStringLiteral("*.png")}, QDir::Files).size();
  QString name = stepLine;
  name.replace(QLatin1Char(' '), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  const QString file = dir.filePath(QStringLiteral("%1-%2.png").arg(taken + 1, 2, 10, QLatin1Char('0')).arg(name));
  EXPECT_TRUE(window.grabWindow().save(file)) << file.toStdString();
}

// The toolbar's picker, as a user meets it: the language button, a click in the picker's search, the
// language's English name typed, Return to take the first row.
void pickLanguage(QQuickWindow& window, const QString& englishName) {
  QQuickItem* picker = nullptr;
  // A page that fades in over the toolbar (the update page) takes a click: the button is tried again.
  for (int attempt = 0; attempt < 3 && !picker; ++attempt) {
    QQuickItem* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = visibleItem(window, "languageButton")) != nullptr; }, 30s))
        << "the toolbar's language button\n" << describe(window).toStdString();
    click(window, menu);
    if (!waitFor([&] { return (picker = visibleItem(window, "languagePicker")) && picker->width() > 0 &&
                              picker->height() > 0; }, 10s)) {
      picker = nullptr;
      putOffUpdate(window);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  ASSERT_NE(picker, nullptr) << "the language picker\n" << describe(window).toStdString();
  QQuickItem* search = nullptr;
  ASSERT_TRUE(waitFor([&] { return (search = visibleItem(window, "search")) != nullptr; }, 10s))
      << describe(window).toStdString();
  click(window, search);
  ASSERT_TRUE(waitFor([&] { return search->hasActiveFocus(); }, 10s)) << "the search takes the keys";
  for (QChar c : englishName) QTest::keyClick(&window, c.toLatin1());
  ASSERT_TRUE(waitFor([&] { return search->property("text").toString() == englishName; }, 10s))
      << "typed: " << search->property("text").toString().toStdString();
  QTest::keyClick(&window, Qt::Key_Return);
}

TEST(DemoDriver, TakesTheNextStepOfTheDemo) {
  const QString stepsFile = qEnvironmentVariable("WREN_DEMO_DRIVER_STEPS");
  if (stepsFile.isEmpty()) GTEST_SKIP() << "runs as the client of scripts/run-local (tests/e2e/demo-runs)";
  const std::optional<Step> step = takeStep(stepsFile);
  ASSERT_TRUE(step) << "no step left in " << stepsFile.toStdString();
  const std::string name = step->line.toStdString();
  std::fprintf(stderr, "demo-driver: %s: starts\n", name.c_str());

  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  SingleInstance instance(bus, QString::fromStdString(Deployment::compiled().identifierPrefix));
  ASSERT_TRUE(instance.claim()) << "another client holds the session's name";

  bool acted = false;
  bool answered = false;
  bool pickTimedOut = false;
  Application::Options options = demoOptions();
  options.instance = &instance;
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      if (step->expect == QStringLiteral("newcomer")) {
        signInAsNewcomer(window, adapter);
        if (::testing::Test::HasFatalFailure()) return;
      } else {
        ASSERT_EQ(step->expect, QStringLiteral("returning"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
        window.requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
        // The stored sign-in is read off the GUI thread as the application starts.
        ASSERT_TRUE(waitFor([&] { return adapter.signedIn(); }, 60s)) << "the stored sign-in\n" << describe(window).toStdString();
        ASSERT_TRUE(waitFor([&] { return visibleItem(window, "shell") != nullptr; }, 60s))
            << "the shell\n" << describe(window).toStdString();
        putOffUpdate(window);
        if (::testing::Test::HasFatalFailure()) return;
      }
      // A signed-in call: the device list, which only the service's answer fills in this process.
      if (!adapter.model().deviceSlots()) {
        adapter.run([](AppModel& model) -> boost::asio::awaitable<void> { co_await model.loadDevices(); });
      }
      ASSERT_TRUE(waitFor([&] { return adapter.model().deviceSlots().has_value(); }, 60s))
          << "the device list answered\n" << describe(window).toStdString();
      answered = true;
      EXPECT_TRUE(adapter.signedIn()) << "still signed in once the service answered";
      for (const char* page : {"signInPage", "allowStep", "configurationPage", "readyPage"}) {
        EXPECT_EQ(visibleItem(window, page), nullptr) << page << " shows\n" << describe(window).toStdString();
      }
      EXPECT_EQ(AppLanguage::current(), step->language) << "the window's language";
      if (::testing::Test::HasFailure()) return;
      std::fprintf(stderr, "demo-driver: %s: up\n", name.c_str());
      savePicture(window, step->line);
      if (step->action == QStringLiteral("stay")) {
        acted = true;
      } else if (step->action.startsWith(QStringLiteral("pick:"))) {
        pickLanguage(window, step->action.mid(5));
        if (::testing::Test::HasFatalFailure()) return;
        acted = true;
        // A pick that does not take would leave the process running: it ends after a bounded wait.
        QTimer::singleShot(60s, &window, [&pickTimedOut] {
          pickTimedOut = true;
          QCoreApplication::quit();
        });
      } else {
        ASSERT_EQ(step->action, QStringLiteral("quit"));
        acted = true;
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
      }
    }();
    if (!acted) QCoreApplication::quit();
  };
  EXPECT_EQ(Application::run(options), 0);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(pickTimedOut) << "the picked language did not end the application";
  ASSERT_TRUE(acted);
  std::fprintf(stderr, "demo-driver: %s: %s\n", name.c_str(), ::testing::Test::HasFailure() ? "FAILED" : "ok");
}

}  // namespace
}  // namespace demoDriver
}  // namespace wren::ui::e2e
