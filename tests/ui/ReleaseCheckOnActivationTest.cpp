// The release check the application asks for whenever one of its windows takes the focus, driven by
// the application's own state signal as Qt sends it (a window of an earlier test may still hold the
// focus in this process, so real focus changes cannot make the application inactive here), with the
// updater's throttle in virtual time.
#include "ui/app/ReleaseCheckOnActivation.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <boost/asio/io_context.hpp>

#include <memory>
#include <stdexcept>

#include "platform/async/BlockingPool.h"
#include "platform/async/TaskSet.h"
#include "platform/async/VirtualClock.h"
#include "support/TempDir.h"

namespace wren::ui {
namespace releaseCheckOnActivationTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

struct ActivationRig {
  ActivationRig() { link = checkReleaseOnActivation(*qApp, context.get(), tasks, updater, query); }
  ~ActivationRig() {
    QObject::disconnect(link);
    tasks.cancelAll();
    clock.runUntilIdle();
  }

  DirectUpdater::Deps deps() {
    DirectUpdater::Hooks h;
    h.currentBuild = [] { return std::int64_t{1}; };
    h.packageManaged = [] { return true; };
    return DirectUpdater::Deps{io.get_executor(), {}, clock, pool, dir.path() / "downloads", {}, h, {}};
  }

  // The user leaves the app (no window of it has the focus) and comes back to it; the checks that
  // starts run to their ends.
  void leave() {
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    clock.runUntilIdle();
  }
  void comeBack() {
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    clock.runUntilIdle();
  }

  asio::io_context io;
  VirtualClock clock{io};
  BlockingPool pool{1};
  wren::test::TempDir dir;
  DirectUpdater updater{deps()};
  TaskSet tasks{io.get_executor()};
  int asked = 0;
  bool offline = false;
  DirectUpdater::ReleaseQuery query = [this]() -> asio::awaitable<std::optional<DirectRelease>> {
    ++asked;
    if (offline) throw std::runtime_error("the service is not reachable");
    co_return std::nullopt;
  };
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  QMetaObject::Connection link;
};

TEST(ReleaseCheckOnActivation, EachActivationAsksUnlessASucceededCheckIsUnderSixHoursOld) {
  ActivationRig rig;
  rig.leave();
  ASSERT_EQ(rig.asked, 0);
  struct Step {
    const char* what;
    Clock::Duration after;  // virtual time since the step before
    bool offline;
    int asked;              // checks asked for so far
  };
  const Step steps[] = {
      {"the first activation asks", 0s, false, 1},
      {"an hour later: the answer is fresh", 1h, false, 1},
      {"five hours and fifty-nine minutes after the answer", 4h + 59min, false, 1},
      {"past six hours it asks again, offline", 61s, true, 2},
      {"a second after the failed check it asks again", 1s, false, 3},
      {"another hour: the new answer is fresh", 1h, false, 3},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    rig.clock.advance(s.after);
    rig.offline = s.offline;
    rig.comeBack();
    EXPECT_EQ(rig.asked, s.asked);
    rig.leave();
  }
  // Losing the focus, or the app hidden, asks nothing.
  Q_EMIT qApp->applicationStateChanged(Qt::ApplicationHidden);
  rig.clock.advance(7h);
  rig.leave();
  EXPECT_EQ(rig.asked, 3);
}

}  // namespace
}  // namespace releaseCheckOnActivationTest
}  // namespace wren::ui
