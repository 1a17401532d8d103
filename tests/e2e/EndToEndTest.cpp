// The whole client, as scripts/run-local runs it, driven through its real windows with Qt's test
// input: the service simulator in its demo mode on the local deployment's address, the VPN-service
// simulator at the client's socket, and the application itself in this process. A newcomer signs in
// with the mouse alone (after putting off the update the service offers), picks a location, connects
// from the keyboard and disconnects. Runs in a network namespace of its own inside the display session.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "GalleryRender.h"
#include "app/model/AppModel.h"
#include "platform/deploy/Deployment.h"
#include "platform/vpn/VpnSocket.h"
#include "support/ServiceSimulator.h"
#include "support/VpnSimPeer.h"
#include "ui/app/Application.h"
#include "ui/app/ModelAdapter.h"

namespace wren::ui {
namespace {

using namespace std::chrono_literals;

// Warnings of the client's own categories, collected while the application runs.
std::mutex warningsLock;
QStringList clientWarnings;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool bad = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
  if (bad && context.category && QByteArray(context.category).startsWith("wren.")) {
    std::lock_guard lock(warningsLock);
    clientWarnings << QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category), message);
  }
  if (previousHandler) previousHandler(type, context, message);
}

template <class F>
bool waitFor(F done, std::chrono::milliseconds limit) {
  return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

QQuickItem* visibleItem(QQuickWindow& window, const char* name) {
  const auto items = window.findChildren<QQuickItem*>(QString::fromLatin1(name));
  for (auto* item : items) {
    if (item->isVisible() && item->width() > 0) return item;
  }
  return nullptr;
}

QString describe(QQuickWindow& window) {
  QString out;
  for (auto* item : window.findChildren<QQuickItem*>()) {
    if (!item->objectName().isEmpty()) {
      out += QStringLiteral("%1 visible=%2 width=%3\n")
                 .arg(item->objectName())
                 .arg(item->isVisible())
                 .arg(item->width());
    }
  }
  return out;
}

void click(QQuickWindow& window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

TEST(EndToEnd, ANewcomerSignsInWithTheMouseAlone) {
  test::ServiceSimulator::Options serviceOptions;
  serviceOptions.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  serviceOptions.demo = true;
  test::ServiceSimulator service(serviceOptions);
  test::VpnSimPeer vpn;
  const auto socket = VpnSocket::defaultPath(Deployment::compiled().identifierPrefix);
  VpnSocket::preparePrivateDirectory(socket.parent_path());
  std::filesystem::remove(socket);
  std::filesystem::create_symlink(vpn.socketPath(), socket);

  bool signedIn = false;
  bool connected = false;
  Application::Options options;
  options.browser = QStringLiteral("true");  // the page "opens"; the demo approves the first poll
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
      // The commands' shortcuts need the window to have the keyboard focus.
      window.requestActivate();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
      // The simulator's release record names a newer build than this one: the update page covers the
      // window until "Later".
      QQuickItem* update = nullptr;
      ASSERT_TRUE(waitFor([&] { return (update = visibleItem(window, "updatePage")) != nullptr; }, 30s))
          << describe(window).toStdString();
      auto* title = update->findChild<QQuickItem*>(QStringLiteral("title"));
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(title->property("text").toString(), QStringLiteral("A new version of Wren is ready"));
      auto* later = update->findChild<QQuickItem*>(QStringLiteral("secondary"));
      ASSERT_TRUE(later && later->isVisible()) << "the update page offers Later";
      click(window, later);
      auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
      ASSERT_NE(cover, nullptr);
      auto* page = cover->findChild<QQuickItem*>(QStringLiteral("fullPage"));
      ASSERT_NE(page, nullptr);
      // Gone, faded out included, so nothing under it is covered.
      ASSERT_TRUE(waitFor([&] { return !page->isVisible(); }, 10s)) << "the update page goes after Later";
      // The account button at the bottom left asks for the sign-in page.
      QQuickItem* footer = nullptr;
      ASSERT_TRUE(waitFor([&] { return (footer = visibleItem(window, "accountFooter")) != nullptr; }, 30s))
          << describe(window).toStdString();
      click(window, footer);
      QQuickItem* signIn = nullptr;
      ASSERT_TRUE(waitFor([&] { return (signIn = visibleItem(window, "signIn")) != nullptr; }, 30s))
          << "the sign-in page shows";
      ASSERT_TRUE(waitFor([&] { return signIn->isEnabled(); }, 30s));
      click(window, signIn);
      ASSERT_TRUE(waitFor([&] { return adapter.signedIn(); }, 60s)) << "signed in through the demo approval";
      signedIn = true;
      ASSERT_TRUE(waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) << "the account's fleet";
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "shell") != nullptr; }, 30s))
          << "back to the shell";

      // Pick a location and connect from the keyboard's Connect command; then disconnect.
      const auto id = adapter.model().fleet().front().id;
      adapter.run([id](AppModel& m) { return m.select(id); });
      ASSERT_TRUE(waitFor([&] { return adapter.model().selectedServerId() == id; }, 30s));
      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      // The first connect asks for the privacy disclosure; Continue carries the connect on.
      QQuickItem* accept = nullptr;
      ASSERT_TRUE(waitFor([&] { return (accept = visibleItem(window, "continueButton")) != nullptr; }, 30s))
          << "the disclosure shows before the first connect";
      click(window, accept);
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn(); }, 60s))
          << "connected; disclosure " << adapter.model().showDisclosure() << ", notice "
          << adapter.model().notice().has_value() << ", selected "
          << adapter.model().selectedServerId().value_or("none") << ", pending " << adapter.model().pendingAction().has_value()
          << ", starting " << adapter.model().starting() << ", busy " << adapter.model().busy();
      connected = true;
      adapter.setTab(ModelAdapter::Locations);
      QString shown;
      ASSERT_TRUE(waitFor(
          [&] {
            auto* status = visibleItem(window, "statusText");
            shown = status ? status->property("text").toString() : QStringLiteral("(no status shown)");
            return shown == QStringLiteral("Protected");
          },
          10s))
          << shown.toStdString();
      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return !adapter.tunnelOn() && !adapter.tunnelBusy(); }, 30s))
          << "disconnected";
    }();
    // Quit as the user does.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  previousHandler = qInstallMessageHandler(collect);
  const int status = Application::run(options);
  qInstallMessageHandler(previousHandler);
  std::filesystem::remove(socket);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(signedIn);
  EXPECT_TRUE(connected);
  std::lock_guard lock(warningsLock);
  EXPECT_TRUE(clientWarnings.isEmpty()) << clientWarnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace wren::ui

int main(int argc, char** argv) {
  wren::ui::GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
