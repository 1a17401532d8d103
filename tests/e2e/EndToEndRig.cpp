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
  // Signed out, the set-up shows only its step dots: the account button at the bottom left asks for
  // the sign-in page.
  QQuickItem* footer = nullptr;
  ASSERT_TRUE(waitFor([&] { return (footer = visibleItem(window, "accountFooter")) != nullptr && !page->isVisible(); },
                      30s))
      << describe(window).toStdString();
  EXPECT_EQ(cover->property("cover").toString(), QStringLiteral("signInDots"));
  click(window, footer);
  QQuickItem* signIn = nullptr;
  ASSERT_TRUE(waitFor([&] { return (signIn = visibleItem(window, "signIn")) != nullptr; }, 30s))
      << "the sign-in page shows";
  ASSERT_TRUE(waitFor([&] { return signIn->isEnabled(); }, 30s));
  click(window, signIn);
  ASSERT_TRUE(waitFor([&] { return adapter.signedIn(); }, 60s)) << "signed in through the demo approval";
  if (!untilShell) return;
  ASSERT_TRUE(waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) << "the account's fleet";
  finishSetUp(window, adapter);
  ASSERT_TRUE(waitFor([&] { return visibleItem(window, "shell") != nullptr; }, 30s)) << "back to the shell";
}

void finishSetUp(QQuickWindow& window, ModelAdapter& /*adapter*/, bool expectConfiguration) {
  auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
  ASSERT_NE(cover, nullptr);
  auto* page = cover->findChild<QQuickItem*>(QStringLiteral("fullPage"));
  ASSERT_NE(page, nullptr);
  // Signed in, the set-up goes on: where the VPN service is not installed, the allow page installs it
  // by itself (the simulator approves at once); the configuration page asks to save the VPN
  // configuration, then the ready page is put off with "Later". The simulator's release record names
  // a newer build than this one: the update page then covers the window until "Later".
  bool configured = false;
  bool finished = false;
  bool putOff = false;
  for (int turn = 0; turn < 8 && !putOff; ++turn) {
    QQuickItem* shown = nullptr;
    const char* which = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
          for (const char* name : {"allowStep", "configurationPage", "readyPage", "updatePage"}) {
            if ((shown = visibleItem(window, name)) != nullptr) {
              which = name;
              return !(which == std::string_view("configurationPage") && configured) &&
                     !(which == std::string_view("readyPage") && finished);
            }
          }
          return false;
        },
        30s))
        << "a set-up page or the update page; cover " << cover->property("cover").toString().toStdString() << "\n"
        << describe(window).toStdString();
    const std::string_view name(which);
    if (name == "allowStep") {
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "allowStep") == nullptr; }, 30s))
          << "the allow page goes once the service is on";
    } else if (name == "updatePage") {
      putOffUpdate(window, shown);
      if (::testing::Test::HasFatalFailure()) return;
      putOff = true;
    } else {
      QQuickItem* button = nullptr;
      const char* buttonName = name == "configurationPage" ? "main" : "later";
      ASSERT_TRUE(waitFor([&] { return (button = pageButton(shown, buttonName)) != nullptr; }, 30s))
          << name << " offers its " << buttonName << " button";
      click(window, button);
      (name == "configurationPage" ? configured : finished) = true;
    }
  }
  if (expectConfiguration) {
    EXPECT_TRUE(configured) << "the configuration page showed";
    EXPECT_TRUE(finished) << "the ready page showed";
  }
  ASSERT_TRUE(putOff) << "the update page showed";
  // Gone, faded out included, so nothing under it is covered.
  ASSERT_TRUE(waitFor([&] { return !page->isVisible(); }, 10s)) << "the update page goes after Later";
}

}  // namespace wren::ui::e2e
