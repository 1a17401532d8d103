// The release check the application asks for whenever one of its windows takes the focus, driven by
// real activations of a window, with the updater's throttle in virtual time.
#include "ui/app/ReleaseCheckOnActivation.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <boost/asio/io_context.hpp>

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
  ActivationRig() {
    window.resize(120, 80);
    link = checkReleaseOnActivation(*qApp, &context, tasks, updater, query);
  }
  ~ActivationRig() {
    QObject::disconnect(link);
    window.hide();
    tasks.cancelAll();
    clock.runUntilIdle();
  }

  DirectUpdater::Deps deps() {
    DirectUpdater::Hooks h;
    h.currentBuild = [] { return std::int64_t{1}; };
    h.packageManaged = [] { return true; };
    return DirectUpdater::Deps{io.get_executor(), {}, clock, pool, dir.path() / "downloads", {}, h, {}};
  }

  // The user leaves the app (its window goes) and comes back to it (the window is shown and takes the
  // focus); the checks it starts then run to their ends.
  void leave() {
    window.hide();
    EXPECT_TRUE(QTest::qWaitFor([] { return qApp->applicationState() != Qt::ApplicationActive; }, 5000));
  }
  void comeBack() {
    window.show();
    window.requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    EXPECT_EQ(qApp->applicationState(), Qt::ApplicationActive);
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
  DirectUpdater::ReleaseQuery query = [this]() -> asio::awaitable<std::optional<MacDirectRelease>> {
    ++asked;
    if (offline) throw std::runtime_error("the service is not reachable");
    co_return std::nullopt;
  };
  QObject context;
  QWindow window;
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
  // Losing the focus alone asks nothing.
  EXPECT_EQ(rig.asked, 3);
}

}  // namespace
}  // namespace releaseCheckOnActivationTest
}  // namespace wren::ui
