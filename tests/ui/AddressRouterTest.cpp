// Addresses handed to the app: ours bring the main window forward, every other one is offered to the
// third-party sign-in, and one it does not take is dropped with a log line that leaves it out.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/app/AddressRouter.h"
#include "ui/app/SingleInstance.h"

namespace wren::ui {
namespace addressRouterTest {
namespace {

std::vector<std::string>* logged = nullptr;

void capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
  if (logged && context.category && std::string(context.category) == "wren.address") {
    logged->push_back(text.toStdString());
  }
}

TEST(AddressRouter, OursOpensTheMainWindowAndEveryOtherAddressGoesToTheSignIn) {
  using Route = AddressRouter::Route;
  struct Case {
    const char* address;
    bool taken;  // what the third-party sign-in answers when asked
    Route route;
  };
  const Case cases[] = {
      {"ruvoroz://open", false, Route::mainWindow},
      {"RuVoRoZ:connect", true, Route::mainWindow},
      {"RUVOROZ://", false, Route::mainWindow},
      {"com.googleusercontent.apps.1-a:/oauth2redirect?code=4/x&state=s", true, Route::thirdParty},
      {"com.googleusercontent.apps.1-a:/oauth2redirect?code=4/x&state=s", false, Route::ignored},
      {"https://wren.test/terms", false, Route::ignored},
      {"ruvoroz-other:open", true, Route::thirdParty},
      {"ruvoroz", false, Route::ignored},
      {"no scheme at all", false, Route::ignored},
      {"/oauth2redirect?code=secret", true, Route::thirdParty},
  };

  QLoggingCategory::setFilterRules(QStringLiteral("wren.address.info=true"));
  std::vector<std::string> lines;
  logged = &lines;
  auto previous = qInstallMessageHandler(capture);
  for (const auto& c : cases) {
    int opened = 0;
    std::vector<std::string> offered;
    lines.clear();
    AddressRouter router({.openMain = [&] { ++opened; },
                          .thirdParty =
                              [&](std::string_view a) {
                                offered.emplace_back(a);
                                return c.taken;
                              }});
    EXPECT_EQ(router.route(QString::fromUtf8(c.address)), c.route) << c.address;
    EXPECT_EQ(opened, c.route == Route::mainWindow ? 1 : 0) << c.address;
    if (c.route == Route::mainWindow) {
      EXPECT_TRUE(offered.empty()) << c.address;
    } else {
      // Handed over as it came, every character.
      EXPECT_EQ(offered, std::vector<std::string>{c.address}) << c.address;
    }
    ASSERT_EQ(lines.size(), c.route == Route::ignored ? 1u : 0u) << c.address;
    // A redirect carries a one-time code: the line never repeats the address.
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].find(c.address), std::string::npos) << lines[0];
    }
  }
  qInstallMessageHandler(previous);
  logged = nullptr;
  QLoggingCategory::setFilterRules(QString());
}

// A later start hands over whatever address it was given, ours or not, over the session bus; the
// running one passes it on as it came.
TEST(AddressRouter, ALaterStartHandsOverEveryAddress) {
  QDBusConnection first = QDBusConnection::sessionBus();
  if (!first.isConnected()) GTEST_SKIP() << "no session bus";
  const QString prefix = QStringLiteral("test.wren.handover%1").arg(QCoreApplication::applicationPid());
  SingleInstance running(first, prefix);
  ASSERT_TRUE(running.claim());
  QSignalSpy activated(&running, &SingleInstance::activated);

  QDBusConnection second =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("later"));
  ASSERT_TRUE(second.isConnected());
  const QString addresses[] = {
      QStringLiteral("RUVOROZ://open"),
      QStringLiteral("com.googleusercontent.apps.1-a:/oauth2redirect?code=4%2Fx&state=s"),
      QStringLiteral("no scheme"), QString()};
  for (const auto& address : addresses) {
    activated.clear();
    SingleInstance later(second, prefix);
    EXPECT_FALSE(later.claim());
    // The running instance answers on this thread's event loop: the later start calls from its own.
    std::atomic<bool> done = false;
    bool answered = false;
    std::thread caller([&] {
      answered = later.forward(address, 5000);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000)) << "the later start never returned";
    caller.join();
    EXPECT_TRUE(answered) << address.toStdString();
    ASSERT_EQ(activated.size(), 1) << address.toStdString();
    EXPECT_EQ(activated.at(0).at(0).toString(), address);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("later"));
}

}  // namespace
}  // namespace addressRouterTest
}  // namespace wren::ui
