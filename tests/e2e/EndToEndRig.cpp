#include "EndToEndRig.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string_view>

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

Peers::Peers(test::ServiceSimulator::Options serviceOptions, test::VpnSimPeer::Options vpnOptions)
    : vpn(std::move(vpnOptions)) {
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

namespace {

// The update page's "Later", checking its title first.
void putOffUpdate(QQuickWindow& window, QQuickItem* update) {
  auto* title = update->findChild<QQuickItem*>(QStringLiteral("title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QStringLiteral("A new version of Wren is ready"));
  auto* later = update->findChild<QQuickItem*>(QStringLiteral("secondary"));
  ASSERT_TRUE(later && later->isVisible()) << "the update page offers Later";
  click(window, later);
}

// The button of that object name on a set-up page, once it can be clicked.
QQuickItem* pageButton(QQuickItem* page, const char* name) {
  auto* button = page->findChild<QQuickItem*>(QString::fromLatin1(name));
  return button && button->isVisible() && button->isEnabled() ? button : nullptr;
}

}  // namespace

bool answerSetUpPage(QQuickWindow& window) {
  const std::pair<const char*, const char*> pages[] = {{"configurationPage", "main"}, {"readyPage", "later"}};
  for (const auto& [pageName, buttonName] : pages) {
    if (auto* page = visibleItem(window, pageName)) {
      if (auto* button = pageButton(page, buttonName)) {
        click(window, button);
        return true;
      }
    }
  }
  return false;
}

void signInAsNewcomer(QQuickWindow& window, ModelAdapter& adapter, bool untilShell) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
  // The commands' shortcuts need the window to have the keyboard focus.
  window.requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30000));
  auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
  ASSERT_NE(cover, nullptr);
  auto* page = cover->findChild<QQuickItem*>(QStringLiteral("fullPage"));
  ASSERT_NE(page, nullptr);
  auto* updater = cover->property("updater").value<QObject*>();
  ASSERT_NE(updater, nullptr);
  // Signed out, the set-up shows only its step dots: the account button at the bottom left asks for
  // the sign-in page. The simulator's release record names a newer build than this one, and the
  // update page covers any page the user opens once the check has found it. The check runs at
  // launch and may end before or after the sign-in page opens: the flow waits for it, so that the
  // update page comes at one place in every run, as soon as the sign-in page is asked for.
  QQuickItem* footer = nullptr;
  ASSERT_TRUE(waitFor(
      [&] {
        return (footer = visibleItem(window, "accountFooter")) != nullptr && !page->isVisible() &&
               updater->property("available").toBool() && updater->property("showPage").toBool();
      },
      60s))
      << "the signed-out window and the update found\n" << describe(window).toStdString();
  EXPECT_EQ(cover->property("cover").toString(), QStringLiteral("signInDots"));
  click(window, footer);
  QQuickItem* update = nullptr;
  ASSERT_TRUE(waitFor([&] { return (update = visibleItem(window, "updatePage")) != nullptr; }, 30s))
      << "the update page covers the sign-in page\n" << describe(window).toStdString();
  putOffUpdate(window, update);
  if (::testing::Test::HasFatalFailure()) return;
  // Gone, faded out included, so nothing under it is covered.
  ASSERT_TRUE(waitFor([&] { return !page->isVisible(); }, 10s)) << "the update page goes after Later";
  QQuickItem* signIn = nullptr;
  ASSERT_TRUE(waitFor([&] { return (signIn = visibleItem(window, "signIn")) != nullptr; }, 30s))
      << "the sign-in page shows";
  ASSERT_TRUE(waitFor([&] { return signIn->isEnabled(); }, 30s));
  click(window, signIn);
  ASSERT_TRUE(waitFor([&] { return adapter.signedIn(); }, 60s))
      << "signed in through the demo approval\n" << describe(window).toStdString();
  // While the sign-in page fades out it takes every press: what comes next waits until it is gone.
  ASSERT_TRUE(waitFor([&] { return visibleItem(window, "signInPage") == nullptr; }, 30s))
      << "the sign-in page goes once signed in\n" << describe(window).toStdString();
  if (!untilShell) return;
  ASSERT_TRUE(waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) << "the account's fleet";
  finishSetUp(window, adapter);
  ASSERT_TRUE(waitFor([&] { return visibleItem(window, "shell") != nullptr; }, 30s)) << "back to the shell";
}

void finishSetUp(QQuickWindow& window, ModelAdapter& /*adapter*/, bool expectConfiguration) {
  // Without the configuration and ready pages to wait for, what comes next is the flow's own.
  if (!expectConfiguration) return;
  auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
  ASSERT_NE(cover, nullptr);
  auto* page = cover->findChild<QQuickItem*>(QStringLiteral("fullPage"));
  ASSERT_NE(page, nullptr);
  // Signed in, the set-up goes on: where the VPN service is not installed, the allow page installs it
  // by itself (the simulator approves at once); the configuration page asks to save the VPN
  // configuration, then the ready page is put off with "Later". The update page was put off before
  // the sign-in and does not come back.
  bool configured = false;
  bool finished = false;
  for (int turn = 0; turn < 8 && !finished; ++turn) {
    QQuickItem* shown = nullptr;
    const char* which = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
          for (const char* name : {"allowStep", "configurationPage", "readyPage", "updatePage"}) {
            if ((shown = visibleItem(window, name)) != nullptr) {
              which = name;
              return !(which == std::string_view("configurationPage") && configured);
            }
          }
          return false;
        },
        30s))
        << "a set-up page; cover " << cover->property("cover").toString().toStdString() << "\n"
        << describe(window).toStdString();
    const std::string_view name(which);
    ASSERT_NE(name, "updatePage") << "the update page, put off with Later, came back";
    if (name == "allowStep") {
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "allowStep") == nullptr; }, 30s))
          << "the allow page goes once the service is on";
    } else {
      QQuickItem* button = nullptr;
      const char* buttonName = name == "configurationPage" ? "main" : "later";
      ASSERT_TRUE(waitFor([&] { return (button = pageButton(shown, buttonName)) != nullptr; }, 30s))
          << name << " offers its " << buttonName << " button";
      click(window, button);
      (name == "configurationPage" ? configured : finished) = true;
    }
  }
  EXPECT_TRUE(configured) << "the configuration page showed";
  EXPECT_TRUE(finished) << "the ready page showed";
  // Gone, faded out included, so nothing under it is covered.
  ASSERT_TRUE(waitFor([&] { return !page->isVisible(); }, 10s)) << "the ready page goes after Later";
}

}  // namespace wren::ui::e2e
