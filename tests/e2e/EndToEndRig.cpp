#include "EndToEndRig.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <mutex>

#include "GalleryRender.h"
#include "platform/deploy/Deployment.h"
#include "platform/vpn/VpnSocket.h"

namespace wren::ui::e2e {
namespace {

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

}  // namespace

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
      out += QStringLiteral("%1 visible=%2 width=%3\n").arg(item->objectName()).arg(item->isVisible()).arg(item->width());
    }
  }
  return out;
}

void click(QQuickWindow& window, QQuickItem* item) {
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
}

Peers::Peers(test::ServiceSimulator::Options serviceOptions) {
  serviceOptions.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  serviceOptions.demo = true;
  service = std::make_unique<test::ServiceSimulator>(serviceOptions);
  socket = VpnSocket::defaultPath(Deployment::compiled().identifierPrefix);
  VpnSocket::preparePrivateDirectory(socket.parent_path());
  std::filesystem::remove(socket);
  std::filesystem::create_symlink(vpn.socketPath(), socket);
}

Peers::~Peers() {
  std::error_code ignored;
  std::filesystem::remove(socket, ignored);
}

ClientWarnings::ClientWarnings() {
  {
    std::lock_guard lock(warningsLock);
    clientWarnings.clear();
  }
  previousHandler = qInstallMessageHandler(collect);
}

ClientWarnings::~ClientWarnings() { qInstallMessageHandler(previousHandler); }

QStringList ClientWarnings::taken() const {
  std::lock_guard lock(warningsLock);
  return clientWarnings;
}

Application::Options demoOptions() {
  Application::Options options;
  options.browser = QStringLiteral("true");  // the page "opens"; the demo approves the first poll
  return options;
}

void signInAsNewcomer(QQuickWindow& window, ModelAdapter& adapter, bool untilShell) {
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
  if (!untilShell) return;
  ASSERT_TRUE(waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) << "the account's fleet";
  ASSERT_TRUE(waitFor([&] { return visibleItem(window, "shell") != nullptr; }, 30s)) << "back to the shell";
}

}  // namespace wren::ui::e2e

int main(int argc, char** argv) {
  wren::ui::GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
