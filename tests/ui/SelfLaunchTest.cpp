// How the client names itself to what starts it again, and the relaunch's order against the session's
// instance name: an app file is named by its own path (never the runtime's mount), and the new
// process starts only once the old one, holding the name, has ended.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/ProcessControl.h"
#include "ui/app/SelfLaunch.h"

namespace wren::ui {
namespace selfLaunchTest {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SelfLaunch, AnAppFileIsNamedByItsOwnPath) {
  QTemporaryDir config;
  ScopedEnv home("XDG_CONFIG_HOME", config.path().toStdString());
  {
    ScopedEnv appFile("APPIMAGE", std::string("/home/u/Applications/Wren VPN.AppImage"));
    EXPECT_EQ(SelfLaunch::file(), "/home/u/Applications/Wren VPN.AppImage");
    EXPECT_EQ(SelfLaunch::relaunchCommand(), std::vector<std::string>{"/home/u/Applications/Wren VPN.AppImage"});
    auto entry = SelfLaunch::autostartEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->contents(), AutostartEntry(*AutostartEntry::defaultFile("wren"), "Wren",
                                                "/home/u/Applications/Wren VPN.AppImage")
                                     .contents());
    EXPECT_EQ(entry->contents().find("/tmp/.mount"), std::string::npos);
  }
  // Any other install: the executable itself.
  ScopedEnv noAppFile("APPIMAGE", std::nullopt);
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  EXPECT_EQ(SelfLaunch::file(), self);
  EXPECT_EQ(SelfLaunch::relaunchCommand(), std::vector<std::string>{self});
  auto entry = SelfLaunch::autostartEntry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->contents(), AutostartEntry(*AutostartEntry::defaultFile("wren"), "Wren", self).contents());
}

// A process that holds a name on the session bus as a running client holds its instance name:
// `hold` keeps it until it is ended; `claim` takes it when free and stays (writing "held" to the
// file given), or else, as a second client does, hands over and ends (writing "handed over").
const char* const kInstance = R"PY(
import os, sys
from gi.repository import Gio, GLib
mode, name = sys.argv[1], sys.argv[2]
loop = GLib.MainLoop()
def say(text):
    if mode == 'claim':
        with open(sys.argv[3], 'w') as f:
            f.write(text)
    else:
        print(text, flush=True)
def acquired(conn, name):
    say('held' if mode == 'hold' else 'held %d' % os.getpid())
    if mode == 'claim':
        GLib.timeout_add_seconds(60, loop.quit)
def lost(conn, name):
    say('handed over')
    loop.quit()
Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE, None, acquired, lost)
loop.run()
)PY";

TEST(SelfLaunch, TheNewProcessStartsOnlyOnceTheOldOneHasLetGoOfTheName) {
  const QString name = QStringLiteral("wren.test.Instance");
  struct Case {
    const char* name;
    bool afterExit;
    const char* second;
  };
  const Case cases[] = {
      {"started after the old process ended", true, "held"},
      // The fault a relaunch must not have: started while the old one holds the name.
      {"started at once", false, "handed over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString said = dir.filePath(QStringLiteral("second"));
    QProcess old;
    old.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    old.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kInstance), QStringLiteral("hold"), name});
    ASSERT_TRUE(old.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return old.canReadLine() || old.state() != QProcess::Running; }, 20000));
    ASSERT_EQ(old.readLine().trimmed(), "held");

    const std::vector<std::string> second{"/usr/bin/python3", "-c", kInstance, "claim", name.toStdString(),
                                          said.toStdString()};
    ASSERT_TRUE(c.afterExit ? ProcessControl::startAfterExit(static_cast<pid_t>(old.processId()), second)
                            : ProcessControl::startDetached(second));
    if (!c.afterExit) {
      // At once: it answers while the old one still runs.
      ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(said); }, 20000));
    }
    // Ended as a quitting client ends (the helper started after it shares none of its pipes' ends
    // that matter here, so it is told by a signal).
    old.terminate();
    ASSERT_TRUE(old.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(said).size() > 0; }, 20000));
    QFile answer(said);
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    const auto words = QString::fromUtf8(answer.readAll()).split(QLatin1Char(' '));
    if (std::string(c.second) == "held") {
      // It holds the name and stays up; let it go.
      ASSERT_EQ(words.size(), 2);
      EXPECT_EQ(words.first(), QStringLiteral("held"));
      const pid_t pid = static_cast<pid_t>(words.last().toInt());
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(ProcessControl::alive(pid));
      EXPECT_TRUE(ProcessControl::quit({pid}, std::chrono::milliseconds(5000)).empty());
    } else {
      EXPECT_EQ(words.join(QLatin1Char(' ')).toStdString(), c.second);
    }
  }
}

}  // namespace
}  // namespace selfLaunchTest
}  // namespace wren::ui
