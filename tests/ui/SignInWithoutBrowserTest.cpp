// A browser sign-in on a desktop where no browser takes the page: the opener's answer comes after it
// started (the opener program ends with an error, or the portal refuses and the opener program fails),
// and the main window's sign-in card then shows the page's address and code with a copy button.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QTest>
#include <QVariantMap>

#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <string_view>

#include "MainWindowRig.h"
#include "app/signin/SignInFakes.h"
#include "platform/async/BlockingPool.h"
#include "platform/desktop/XdgOpen.h"
#include "support/TempDir.h"
#include "ui/app/SignInDriver.h"
#include "ui/signin/PortalUrlOpener.h"
#include "ui/signin/SignInLook.h"

namespace wren::ui {
namespace signInWithoutBrowserTest {
namespace {

using namespace std::chrono_literals;
using test::MainWindowRig;

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

class FakeOpenUri : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")

 public:
  bool refuses = false;
  QStringList asked;

 public Q_SLOTS:
  QDBusObjectPath OpenURI(const QString& parent, const QString& uri, const QVariantMap& options) {
    (void)parent;
    (void)options;
    asked << uri;
    if (refuses) {
      sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no handler"));
      return {};
    }
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t"));
  }
};

// A desktop portal of the test's own on the private session bus, on a connection of its own.
class FakePortal {
 public:
  explicit FakePortal(bool refuses)
      : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"))) {
    openUri.refuses = refuses;
    ok = bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &openUri,
                            QDBusConnection::ExportAllSlots);
    ok = ok && bus.registerService(kPortal);
  }
  ~FakePortal() {
    bus.unregisterService(kPortal);
    QDBusConnection::disconnectFromBus(bus.name());
  }
  QDBusConnection bus;
  FakeOpenUri openUri;
  bool ok = false;
};

// An opener program that notes the address it was given, then does `then`.
std::string openerScript(const wren::test::TempDir& dir, const char* then) {
  const auto script = dir.path() / "opener";
  QFile f(QString::fromStdString(script.string()));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n%2\n")
              .arg(QString::fromStdString((dir.path() / "given").string()), QString::fromUtf8(then))
              .toUtf8());
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return script.string();
}

QString given(const wren::test::TempDir& dir) {
  QFile f(QString::fromStdString((dir.path() / "given").string()));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(PortalUrlOpener, AFailureLearnedAfterTheOpenerStartedIsToldLater) {
  struct Case {
    const char* name;
    std::optional<bool> portalRefuses;  // none: no portal on the bus
    const char* program;                // what the opener program does after noting the address
    bool missingProgram;
    bool taken;        // what `openWatched` answers at once
    bool failedLater;  // whether the failure is told afterwards
    bool programRuns;
  };
  const Case cases[] = {
      {"no portal, no browser (xdg-open's 3)", std::nullopt, "exit 3", false, true, true, true},
      {"no portal, no browser found after a moment (xdg-open's 4)", std::nullopt, "sleep 0.1; exit 4", false, true,
       true, true},
      {"no portal, the opener stays with the browser", std::nullopt, "exec sleep 5", false, true, false, true},
      {"no portal, the opener ends well", std::nullopt, "exit 0", false, true, false, true},
      {"no portal, no opener program", std::nullopt, "", true, false, false, false},
      {"the portal takes it", false, "exit 3", false, true, false, false},
      {"the portal refuses, no browser", true, "exit 3", false, true, true, true},
      {"the portal refuses, the opener stays with the browser", true, "exec sleep 5", false, true, false, true},
      {"the portal refuses, no opener program", true, "", true, true, true, false},
  };
  const std::string url = "https://wren.test/link?code=ABCD";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wren::test::TempDir dir;
    const std::string program = c.missingProgram ? "/nonexistent/opener-program" : openerScript(dir, c.program);
    std::unique_ptr<FakePortal> portal;
    if (c.portalRefuses) {
      portal = std::make_unique<FakePortal>(*c.portalRefuses);
      ASSERT_TRUE(portal->ok);
    }
    boost::asio::io_context main;
    BlockingPool pool(1);
    int failures = 0;
    bool taken = false;
    {
      // An opener program that stays is taken once the settle time has passed: short here. One that
      // fails gets the usual time and ends well before it.
      const bool stays = std::string_view(c.program).find("sleep 5") != std::string_view::npos;
      const auto settle = stays ? 200ms : PortalUrlOpener::settle;
      PortalUrlOpener opener(QDBusConnection::sessionBus(), std::make_shared<XdgOpen>(program), &pool,
                             main.get_executor(), settle);
      taken = opener.openWatched(url, [&] { ++failures; });
      EXPECT_EQ(failures, 0) << "never told from within the call";
      // The answers come through the bus (the Qt loop) and the blocking pool (the main executor). An
      // open that does not fail is watched past its settle time, once its program has run.
      QElapsedTimer t;
      t.start();
      auto settled = [&] {
        if (c.failedLater) return false;
        if (c.programRuns && given(dir).isEmpty()) return false;
        if (portal && portal->openUri.asked.isEmpty()) return false;
        return t.elapsed() > 500;
      };
      while (failures == 0 && !settled() && t.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        main.poll();
        main.restart();
      }
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(failures, c.failedLater ? 1 : 0);
    EXPECT_EQ(given(dir), c.programRuns ? QString::fromStdString(url) : QString());
    if (portal) {
      EXPECT_EQ(portal->openUri.asked, QStringList{QString::fromStdString(url)});
    }
  }
}

TEST(SignInWithoutBrowser, TheCardShowsTheAddressAndCodeWithACopyButtonWhenNoBrowserTookThePage) {
  // The service's page is on a host without a front: it is opened as it is.
  const std::string page = "https://link.example.test/x?code=ABCD";
  std::unique_ptr<wren::test::FakeLinks> links;
  wren::test::FakeOpener opener;
  std::unique_ptr<SignInDriver> driver;
  MainWindowRig w(ModelScene::signedOut, QSize(720, 600), [&](test::DesktopModelRig& rig) {
    links = std::make_unique<wren::test::FakeLinks>(rig.rig.clock);
    links->start = wren::test::FakeLinks::started(5, 600, page);
    driver = std::make_unique<SignInDriver>(*rig.adapter, rig.rig.clock, *links, opener);
    rig.adapter->setSignInLook(driver->look());
  });
  ASSERT_TRUE(w.window);

  // The account item at the foot of the rail leads to the sign-in page; its button starts the sign-in.
  auto* account = w.shown("accountFooter");
  ASSERT_TRUE(account);
  w.click(account);
  QQuickItem* signIn = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto* page = w.shown("signInPage");
        signIn = page ? MainWindowRig::under(page, "signIn") : nullptr;
        return signIn && MainWindowRig::drawn(signIn);
      },
      5000));
  w.click(signIn);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w.flush();
        return w.shown("waitingCard") != nullptr;
      },
      5000));
  ASSERT_EQ(opener.opened, std::vector<std::string>{page});
  EXPECT_EQ(w.shown("byHand"), nullptr) << "the opener program started: the card waits for the browser";

  // The opener program ends: no browser took the page.
  ASSERT_EQ(opener.lateFailures.size(), 1u);
  opener.lateFailures[0]();
  w.flush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("byHand") != nullptr; }, 5000));
  auto* address = w.shown("pageAddress");
  auto* code = w.shown("userCode");
  auto* copy = w.shown("copyAddress");
  ASSERT_TRUE(address && code && copy);
  EXPECT_EQ(address->property("text").toString().toStdString(), page);
  EXPECT_TRUE(code->property("text").toString().contains(QStringLiteral("ABCD")));
  auto* heading = MainWindowRig::under(w.shown("waitingCard"), "heading");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Open this page in a browser to sign in"));
  EXPECT_TRUE(w.scrollTo(copy));
  QGuiApplication::clipboard()->clear();
  w.click(copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), page) << "the copy button takes the address";

  // The fakes go after the flow has stopped and the window no longer shows its view-model.
  w.window.reset();
  w.rig.rig.run(driver->flow().stop());
  driver.reset();
}

}  // namespace
}  // namespace signInWithoutBrowserTest
}  // namespace wren::ui

#include "SignInWithoutBrowserTest.moc"
