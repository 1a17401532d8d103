// The application's frame: the executor that posts to the Qt event loop, the model's adapter over a
// model whose answers come from other threads, the quit request's bounded wait, the launch rules, and
// the window root's and the shell's tables.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <atomic>
#include <boost/system/system_error.hpp>
#include <stdexcept>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "app/model/AppModelScenes.h"
#include "app/signin/SignInFakes.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "ui/UiHarness.h"
#include "ui/adapter/EventLoopExecutor.h"
#include "ui/app/LaunchRules.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/app/QuitRequest.h"
#include "ui/adapter/ShellLook.h"
#include "ui/app/SignInDriver.h"
#include "ui/app/WindowRootLook.h"
#include "ui/signin/SignInLook.h"

namespace wren::ui {
namespace appTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Kind = TunnelState::Kind;

// Turns the event loop until `done` holds or `limit` passes.
template <class F>
bool spin(F done, std::chrono::milliseconds limit = 5000ms) {
  // The condition is tested before the clock, so one that already holds returns true without
  // turning the loop, and one that comes true in the last turn still counts. Tests also pass a
  // condition that never holds, to turn the loop for a fixed time, and ignore the false that comes
  // back.
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit.count()) return false;
    // This returns as soon as no event is pending, or after about 5 ms of handling them, so the
    // condition and the limit are looked at again often even when events keep coming.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A network context on a thread of its own, as the application runs its transports.
struct NetworkThread {
  NetworkThread() : thread([this] { io.run(); }) {}
  ~NetworkThread() {
    // Dropping the guard alone would let run() end only once nothing is outstanding; stop() makes
    // it return with handlers still queued. The join has to come before the members go, since the
    // thread is still inside the context until run() returns.
    work.reset();
    io.stop();
    thread.join();
  }
  asio::io_context io;
  // Holds run() open while the context has nothing to do. Without it the thread could find no
  // work, return at once and never serve a call spawned later.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  // Declared last on purpose: members are made in this order, so the context and its guard exist
  // before the new thread calls run() on them.
  std::thread thread;
};

TEST(EventLoopExecutor, WorkRunsOnTheGuiThreadNeverInline) {
  EventLoopContext main;
  const auto gui = std::this_thread::get_id();
  bool ran = false;
  asio::post(main.get_executor(), [&] { ran = true; });
  EXPECT_FALSE(ran) << "a post from the GUI thread still waits for the event loop";
  ASSERT_TRUE(spin([&] { return ran; }));

  // From another thread: queued to the GUI thread's loop.
  std::atomic<std::thread::id> where{};
  // The posting thread is joined before the loop turns, so the job outlives the thread that posted
  // it. A default thread id stands for "not run yet", which no running thread can have.
  std::thread other([&] { asio::post(main.get_executor(), [&] { where = std::this_thread::get_id(); }); });
  other.join();
  ASSERT_TRUE(spin([&] { return where.load() != std::thread::id{}; }));
  EXPECT_EQ(where.load(), gui);
}

// A job that throws (as a task cancelled at its very start or end can, out of Asio's co_spawn) does
// not unwind through Qt's event dispatch: the loop goes on with the next job.
TEST(EventLoopExecutor, AJobThatThrowsDoesNotEndTheLoop) {
  EventLoopContext main;
  int after = 0;
  asio::post(main.get_executor(), [] { throw boost::system::system_error(asio::error::operation_aborted, "co_await"); });
  asio::post(main.get_executor(), [] { throw std::runtime_error("a fault of the job"); });
  asio::post(main.get_executor(), [&] { ++after; });
  // The counter can only reach 1 if the loop outlives both throwing jobs. An exception that
  // escaped processEvents would surface here and be reported as a failure of this line.
  EXPECT_NO_THROW(ASSERT_TRUE(spin([&] { return after == 1; })));
}

TEST(EventLoopExecutor, ACallOnTheNetworkThreadResumesOnTheGuiThread) {
  EventLoopContext main;
  NetworkThread network;
  const auto gui = std::this_thread::get_id();
  std::thread::id inCall, afterCall, afterTimer;
  bool done = false;
  // Two executors take part: the outer coroutine belongs to the event loop, the inner one to the
  // network context. The three recorded ids show where each stretch of code ran, and they are read
  // only after the completion handler has set the flag.
  asio::co_spawn(
      main.get_executor(),
      [&]() -> asio::awaitable<void> {
        // The API client's way: the call runs on its own executor, the caller resumes on its own.
        co_await asio::co_spawn(
            network.io.get_executor(),
            [&]() -> asio::awaitable<void> {
              inCall = std::this_thread::get_id();
              co_return;
            },
            asio::use_awaitable);
        // The inner call completes on the network thread, but the awaiting coroutine goes on
        // through its own executor, so this line is back on the GUI thread without an explicit
        // hop.
        afterCall = std::this_thread::get_id();
        // The timer takes the coroutine's own executor, which checks that the event loop context
        // can serve Asio's timers too and not just plain posts.
        asio::steady_timer timer(co_await asio::this_coro::executor, 10ms);
        co_await timer.async_wait(asio::use_awaitable);
        afterTimer = std::this_thread::get_id();
      },
      [&](std::exception_ptr e) {
        EXPECT_FALSE(e);
        done = true;
      });
  ASSERT_TRUE(spin([&] { return done; }));
  // Compared while the network thread is still joinable: after a join its get_id() would give the
  // empty id.
  EXPECT_EQ(inCall, network.thread.get_id());
  EXPECT_EQ(afterCall, gui);
  EXPECT_EQ(afterTimer, gui);
}

TEST(EventLoopExecutor, JobsLeftWhenTheContextEndsAreDroppedUnrun) {
  // Both values are shared with the job by copy, so the test can still look at them whatever
  // becomes of the job. The second one is there for its count: 2 while the queued job holds a
  // copy, 1 once the job is destroyed.
  auto ran = std::make_shared<bool>(false);
  auto held = std::make_shared<int>(0);
  {
    EventLoopContext main;
    asio::post(main.get_executor(), [ran, held] { *ran = true; });
  }
  // Gives anything still queued for the dead context a chance to run, so that a job merely delayed
  // would be caught as well.
  QCoreApplication::processEvents();
  EXPECT_FALSE(*ran);
  EXPECT_EQ(held.use_count(), 1) << "the job was destroyed with the context";
}

// Records the thread of every change the model announces.
class ThreadWatch final : public AppModelObserver {
 public:
  // There is one entry for each announcement, so besides the threads the length tells how many
  // changes there were, which a test sets against the number of signals.
  void willChange(AppModel::Field) override { threads.push_back(std::this_thread::get_id()); }
  std::vector<std::thread::id> threads;
};

// A model on the event loop over fakes whose answers arrive through timers (served on Asio's own
// scheduler thread), with a real keychain file and settings file.
struct LiveModel {
  LiveModel()
      : keychain("wren-test", std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json",
                                                                [](std::string_view) {})),
        defaults(dir.path() / "config" / "defaults.json") {
    // The delay keeps these answers from being ready at the moment of the call, so the model has
    // to suspend and be resumed by a timer. That is the path on which an answer could land on the
    // wrong thread.
    for (auto name : {"status", "methods", "locations", "whoami", "warmRoad", "cachedAccount"}) {
      api.behaviour[name].delay = 5ms;
    }
    model = AppModel::create(AppModel::Services{main.get_executor(), env.env, api, tunnel, system, keychain,
                                                defaults, [] { return false; }});
  }
  // As the application does: the model's tasks are cancelled, and the fakes they refer to stay until
  // the last of them (a call away on the pool or a strand) has let the model go.
  ~LiveModel() {
    // The weak pointer sees when the last owner lets go without being one itself. Tasks are
    // cancelled while the model is still held here, then this reference is dropped.
    std::weak_ptr<AppModel> gone = model;
    model->cancelTasks();
    model.reset();
    // The loop has to turn here because cancelled tasks resume on the event loop context. Leaving
    // at once would destroy the fakes, the keychain and the settings below a task that still uses
    // them.
    EXPECT_TRUE(spin([&] { return gone.expired(); }, 10000ms)) << "a task of the model kept it";
  }
  EventLoopContext main;
  SystemClock clock;
  wren::test::TestEnvironment env{clock};
  // Stands before the keychain and the settings because both build their paths from it in the
  // constructor, and it is destroyed after them.
  wren::test::TempDir dir;
  wren::test::FakeModelApi api{clock};
  wren::test::FakeModelTunnel tunnel;
  wren::test::FakeModelSystem system;
  Keychain keychain;
  SettingsStore defaults;
  // Last of the members, after everything its services are built from.
  std::shared_ptr<AppModel> model;
};

TEST(ModelAdapter, AnswersFromOtherThreadsChangeTheModelOnlyOnTheGuiThread) {
  LiveModel live;
  ThreadWatch watch;
  live.model->addObserver(&watch);
  ModelAdapter adapter(live.model, live.main.get_executor());
  QSignalSpy changed(&adapter, &ModelAdapter::changed);
  bool started = false;
  // The flag is set only after start() has been awaited to its end. The account answer is then
  // waited for on its own, so the test does not rely on start() having brought it.
  adapter.run([&started](AppModel& m) -> asio::awaitable<void> {
    co_await m.start();
    started = true;
  });
  ASSERT_TRUE(spin([&] { return started; }));
  ASSERT_TRUE(spin([&] { return live.model->whoami().has_value(); }));
  // The watch is a local made after the model's owner, so it is destroyed first; taking it off
  // here keeps the model from announcing to an observer that is gone.
  live.model->removeObserver(&watch);
  EXPECT_GE(live.api.count("status"), 1u);
  ASSERT_FALSE(watch.threads.empty());
  for (auto id : watch.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_GE(changed.count(), 1);
  // Strictly fewer signals than announcements: at least two changes must have shared a signal.
  // Equal numbers would mean that each change was sent on by itself.
  EXPECT_LT(static_cast<std::size_t>(changed.count()), watch.threads.size())
      << "changes in one turn are folded";
}

TEST(ModelAdapter, ManyChangesInOneTurnGiveOneSignal) {
  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  QSignalSpy changed(&adapter, &ModelAdapter::changed);
  live.model->setTab(AppModel::Tab::locations);
  live.model->setBusy(true);
  AppModelScenes::apply(*live.model, ModelScene::noticeError);
  EXPECT_EQ(changed.count(), 0) << "queued, not emitted inside the change";
  // The condition never holds, so this turns the loop for the full 30 ms. That gives a surplus
  // second signal time to arrive, where stopping at the first would miss it.
  spin([] { return false; }, 30ms);
  EXPECT_EQ(changed.count(), 1);
  // The tunnel controller's own changes reach the adapter the same way.
  adapter.noteChange();
  adapter.noteChange();
  spin([] { return false; }, 30ms);
  // Two notes in one turn add one signal to the earlier one, so the count goes from 1 to 2 and not
  // to 3.
  EXPECT_EQ(changed.count(), 2);
}

TEST(ModelAdapter, TheConnectCommandIsCancelWhileBusyAndStaysEnabled) {
  struct Row {
    TunnelState state;
    const char* title;
  };
  const Row rows[] = {
      {TunnelState::of(Kind::disconnected), "Connect"}, {TunnelState::failed("x", false), "Connect"},
      {TunnelState::of(Kind::connecting), "Cancel"},    {TunnelState::of(Kind::reasserting), "Cancel"},
      {TunnelState::of(Kind::disconnecting), "Cancel"}, {TunnelState::of(Kind::connected), "Disconnect"},
  };
  // The static form takes the state as an argument, so the table needs no model. A failed tunnel
  // reads like one that is off, and every state in transition offers the cancel, including the one
  // that is already disconnecting.
  for (const auto& row : rows) EXPECT_EQ(ModelAdapter::connectTitle(row.state), QString::fromUtf8(row.title));

  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  live.tunnel.setState(TunnelState::of(Kind::connecting));
  // The tunnel state is the same in this check and the next; only the sign-in differs, so it alone
  // decides whether the command is enabled here.
  EXPECT_FALSE(adapter.canToggleConnection()) << "signed out";
  AppModelScenes::apply(*live.model, ModelScene::signedIn);
  EXPECT_TRUE(adapter.canToggleConnection()) << "busy, it cancels";
  EXPECT_EQ(adapter.connectTitle(), QStringLiteral("Cancel"));
}

// ---- sign-in ------------------------------------------------------------------------------------

TEST(SignInDriver, ThePageFollowsTheFlowItsCloseKeepsTheSignInAndEscapeCancelsIt) {
  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  wren::test::FakeLinks links(live.clock);
  // A page on a host without a front: opened as it is, without a reachability probe.
  links.start = wren::test::FakeLinks::started(5, 600, "https://link.example.test/x?code=ABCD");
  wren::test::FakeOpener opener;
  // Made after the links and the opener it is given, so it is destroyed before them.
  SignInDriver driver(adapter, live.clock, links, opener);
  SignInLook& look = *driver.look();

  live.model->setPendingAction(AppModel::PendingAction::connect(std::nullopt));
  // The adapter's change signal is queued, so the loop gets a few turns before the page is read.
  // The same pause follows each change of the pending action in this test.
  spin([] { return false; }, 20ms);
  EXPECT_TRUE(look.closeable());
  EXPECT_EQ(look.pageTitle(), QStringLiteral("Sign in to connect"));
  live.model->setPendingAction(AppModel::PendingAction::signIn());
  spin([] { return false; }, 20ms);
  EXPECT_EQ(look.pageTitle(), QStringLiteral("Sign in"));

  look.start();
  ASSERT_TRUE(spin([&] { return look.pending(); }));
  // Fatal when it fails, because front() on an empty list is undefined. A count of one also shows
  // that the page was not opened twice.
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened.front(), "https://link.example.test/x?code=ABCD");
  ASSERT_TRUE(spin([&] { return live.model->browserSignIn().has_value(); })) << "the model mirrors the flow";

  // The close control: the page goes, and the sign-in keeps waiting for the approval.
  look.close();
  // Read without turning the loop: closing clears the pending action inside the call. The pause
  // after it gives a wrongly triggered cancellation time to show before the flow is checked.
  EXPECT_FALSE(live.model->pendingAction().has_value());
  spin([] { return false; }, 20ms);
  EXPECT_TRUE(driver.flow().pending().has_value());
  EXPECT_TRUE(driver.flow().polling());
  EXPECT_TRUE(live.model->browserSignIn().has_value());
  EXPECT_TRUE(links.cancelled.empty()) << "the service was not told to drop the code";

  // The page again, and Escape: the waiting sign-in is cancelled and the page stays.
  live.model->setPendingAction(AppModel::PendingAction::signIn());
  spin([] { return false; }, 20ms);
  // Escape has two stages. With a sign-in waiting it cancels that and leaves the page; with
  // nothing waiting, as on the second press further down, it closes the page.
  look.escape();
  ASSERT_TRUE(spin([&] { return !look.pending(); }));
  EXPECT_TRUE(live.model->pendingAction().has_value());
  ASSERT_TRUE(spin([&] { return !live.model->browserSignIn().has_value(); }));
  // The page, the model's copy and the service learn of the cancellation at different moments, so
  // each has a wait of its own instead of being read after the first.
  ASSERT_TRUE(spin([&] { return links.cancelled.size() == 1u; }));
  // Escape once more closes the page.
  look.escape();
  EXPECT_FALSE(live.model->pendingAction().has_value());
  // Let the flow's background cancellation end before the fakes go.
  bool stopped = false;
  // The outcome is ignored, even an exception: what matters is that stop() has finished while the
  // driver, the links and the opener are all still there.
  asio::co_spawn(live.main.get_executor(), driver.flow().stop(), [&](std::exception_ptr) { stopped = true; });
  ASSERT_TRUE(spin([&] { return stopped; }));
}

// ---- quit ---------------------------------------------------------------------------------------

struct QuitRig {
  // The timing is the length of one wait and how many there may be: 20 ms times 30 gives a quit at
  // most about 600 ms of waiting by default.
  explicit QuitRig(bool keep, QuitRequest::Timing timing = {20ms, 30})
      : quit({.main = main.get_executor(),
              .clock = clock,
              .tunnel = &tunnel,
              .keepVpnOn = [keep] { return keep; },
              .timing = timing}) {
    QObject::connect(&quit, &QuitRequest::finished, [this] { ++finished; });
  }
  EventLoopContext main;
  SystemClock clock;
  wren::test::FakeModelTunnel tunnel;
  // Comes after the context, the clock and the tunnel because its options are built from them.
  QuitRequest quit;
  // A count instead of a flag, so that a request finishing twice is noticed.
  int finished = 0;
};

TEST(QuitRequest, KeepingTheVpnOnOrATunnelThatIsDownQuitsAtOnce) {
  struct Row {
    bool keep;
    Kind kind;
  };
  for (auto row : {Row{true, Kind::connected}, Row{true, Kind::connecting}, Row{false, Kind::disconnected},
                   Row{false, Kind::failed}}) {
    QuitRig rig(row.keep);
    rig.tunnel.setState(TunnelState::of(row.kind));
    rig.quit.request();
    // The 500 ms limit is shorter than the full wait of 30 x 20 ms = 600 ms, so a quit that sat
    // out the whole bound before finishing would fail here.
    ASSERT_TRUE(spin([&] { return rig.finished == 1; }, 500ms));
    EXPECT_EQ(rig.tunnel.disconnects, 0);
  }
}

TEST(QuitRequest, WithTheVpnOnItStopsTheTunnelAndQuitsOnceItIsDown) {
  QuitRig rig(false);
  rig.tunnel.setState(TunnelState::of(Kind::connected));
  rig.quit.request();
  rig.quit.request();  // a second request while waiting changes nothing
  // Checked before any event is handled: the disconnect is issued inside request() itself, and the
  // second request did not issue another.
  EXPECT_EQ(rig.tunnel.disconnects, 1);
  // 12 ms is less than one 20 ms wait, so this looks at the request early in its waiting, with the
  // tunnel still reported as connected.
  spin([] { return false; }, 12ms);
  EXPECT_EQ(rig.finished, 0) << "still up: waiting";
  rig.tunnel.setState(TunnelState::of(Kind::disconnected));
  ASSERT_TRUE(spin([&] { return rig.finished == 1; }, 1000ms));
  // Longer than one more 20 ms wait, so a timer left running after the finish would have time to
  // announce it a second time.
  spin([] { return false; }, 30ms);
  EXPECT_EQ(rig.finished, 1);
}

TEST(QuitRequest, ATunnelThatNeverGoesDownDelaysTheQuitByTheBoundOnly) {
  QuitRig rig(false, {10ms, 30});
  rig.tunnel.setState(TunnelState::of(Kind::connecting));
  QElapsedTimer t;
  t.start();
  rig.quit.request();
  ASSERT_TRUE(spin([&] { return rig.finished == 1; }, 5000ms));
  // Thirty waits of 10 ms make 300 ms, the least a full wait can take. Only the lower edge is
  // exact; the limit above is wide to allow for a slow machine.
  EXPECT_GE(t.elapsed(), 300) << "all thirty waits";
  EXPECT_EQ(rig.tunnel.disconnects, 1);
}

// ---- launch rules ---------------------------------------------------------------------------------

// The app never runs with nothing on screen and no icon, whichever way it would get there.
TEST(LaunchRules, NeverInvisibleWhicheverWayTheLastWayInGoes) {
  using U = LaunchRules::Unseen;
  // The last input tells an icon just switched off from one that was off already. With the main
  // window closed and the settings window showing, an icon that was off gives stay, while
  // switching it off now gives showMain.
  struct Row {
    const char* name;
    bool main, settings, showMenuBar, trayHost, trayTurnedOff;
    U then;
  };
  const Row rows[] = {
      {"main window closed, tray icon shown", false, false, true, true, false, U::stay},
      {"main window closed, icon wanted but no tray host", false, false, true, false, false, U::quit},
      {"main window closed, icon off", false, false, false, true, false, U::quit},
      {"main window closed while the settings window shows, icon off", false, true, false, true, false, U::stay},
      {"settings window closed, main window closed, icon off", false, false, false, true, false, U::quit},
      {"settings window closed, main window shown", true, false, false, true, false, U::stay},
      {"icon turned off, main window shown", true, true, false, true, true, U::stay},
      {"icon turned off, main window closed", false, true, false, true, true, U::showMain},
      {"icon turned off, main window closed, no tray host", false, true, false, false, true, U::showMain},
  };
  for (const auto& r : rows) {
    // An icon counts as a way in only when it is both wanted and has a host to show it: with no
    // window open, wanted without a host and a host without the wish both end in quit.
    EXPECT_EQ(LaunchRules::whenUnseen(r.main, r.settings, r.showMenuBar, r.trayHost, r.trayTurnedOff), r.then) << r.name;
  }
}

TEST(LaunchRules, TheWindowHidesAtLoginOnlyWhenTheAppStaysReachable) {
  struct Row {
    bool atLogin;
    // Empty when the user never chose. It then counts as wanting the icon: at login, empty and
    // true both hide the window, and only an explicit false keeps it on screen.
    std::optional<bool> showMenuBar;
    bool setup, inPlace, tray;
    bool hidden;
  };
  const Row rows[] = {
      {false, std::nullopt, true, true, true, false}, {true, std::nullopt, true, true, true, true},
      {true, true, true, true, true, true},           {true, false, true, true, true, false},
      {true, std::nullopt, false, true, true, false}, {true, std::nullopt, true, false, true, false},
      {true, std::nullopt, true, true, false, false},  // no tray host: the window is the entry point
  };
  for (const auto& r : rows) {
    // The second row hides the window, and each other row changes exactly one of its inputs. Apart
    // from the explicit true for the icon, every such change is enough to show the window again.
    EXPECT_EQ(LaunchRules::hideAtLogin(r.atLogin, r.showMenuBar, r.setup, r.inPlace, r.tray), r.hidden);
  }
  // Both arguments have to hold; either one being false is enough for the app not to go on without
  // a window.
  EXPECT_TRUE(LaunchRules::keepRunningWithoutWindow(true, true));
  EXPECT_FALSE(LaunchRules::keepRunningWithoutWindow(true, false));
  EXPECT_FALSE(LaunchRules::keepRunningWithoutWindow(false, true));
}

// ---- window root and shell ------------------------------------------------------------------------

TEST(WindowRootLook, TheContentIsANoticeThenTheSignInPageThenTheShell) {
  using W = WindowRootLook;
  struct Row {
    bool notice, signedIn, pending;
    W::Content content;
  };
  const Row rows[] = {
      {true, false, true, W::Notice},  {true, true, false, W::Notice}, {false, false, true, W::SignIn},
      {false, false, false, W::Shell}, {false, true, true, W::Shell},  {false, true, false, W::Shell},
  };
  // A notice wins over everything. The sign-in page needs a pending action and a signed-out user,
  // so an action still pending after the sign-in, as in the fifth row, leaves the shell in place.
  for (const auto& r : rows) EXPECT_EQ(W::content(r.notice, r.signedIn, r.pending), r.content);
}

TEST(WindowRootLook, NoticeTable) {
  using N = AppModel::Notice;
  using W = WindowRootLook;
  auto back = [](const std::optional<std::string>& until) {
    return until ? "back " + *until : std::string();
  };
  struct Row {
    N notice;
    bool account, busy;
    // Compared as a whole. Fields a row leaves out keep their defaults, so the device-limit row
    // also demands that no title, message or button text is set for that page.
    W::NoticeText text;
  };
  const Row rows[] = {
      {N::locationDown("Vilnius", ""),
       false,
       false,
       {W::NoticePage, "Vilnius", "This location is unavailable right now.",
        "Pick another location — the rest of the network is unaffected.", "Got it", "", "", "", "", false,
        true}},
      {N::locationDown("Vilnius", "<b>Down</b> for works"),
       false,
       false,
       {W::NoticePage, "Vilnius", "<b>Down</b> for works",
        "Pick another location — the rest of the network is unaffected.", "Got it", "", "", "", "", false,
        true}},
      {N::maintenance("Back soon", "Upgrading", "2026-05-01T10:00:00Z"),
       true,
       false,
       {W::GatePage, "Back soon", "Upgrading", "Your subscription and your data allowance are unaffected.",
        "Check again", "", "SERVICE PAUSED", "amber", "back 2026-05-01T10:00:00Z", false, false}},
      {N::retired("Too old", "https://example.test/x"),
       true,
       false,
       {W::GatePage, "Update Wren to continue", "Too old",
        "Your account stays the same. Same plan, same devices.", "Update now", "", "UPDATE", "mint", "",
        false, false}},
      {N::error("Oops", "It broke"),
       false,
       false,
       {W::NoticePage, "Oops", "It broke", "", "OK", "", "", "", "", false, true}},
      {N::deviceLimit(), true, false, {W::DeviceLimitPage}},
      {N::deleteAccount(),
       true,
       false,
       {W::NoticePage, "Delete your account?",
        "Your account and devices are removed for good. Cancel your subscription first — deleting does not "
        "stop it.",
        "", "Delete account", "Cancel", "", "", "", true, true}},
      {N::deleteAccount(),
       false,
       true,
       {W::NoticePage, "Delete your account?", "Your account and devices are removed for good.", "",
        "Deleting…", "Cancel", "", "", "", true, true}},
  };
  for (const auto& r : rows) {
    // The account flag adds the subscription sentence to the delete question, and busy turns its
    // button to "Deleting…" while the cancel label stays. Markup in a server's message, as in the
    // second row, comes through as plain characters.
    auto text = W::describe(r.notice, r.account, r.busy, back);
    EXPECT_EQ(text, r.text) << text.title << " / " << text.message;
    EXPECT_EQ(text.message.find("App Store"), std::string::npos);
  }
}

// The update gate shows the update its button started: asking for the release, each step of the
// install with its button waiting, and a failure with the way on.
TEST(WindowRootLook, UpdateGateFollowsItsUpdate) {
  using W = WindowRootLook;
  using Kind = DirectUpdater::Phase::Kind;
  // Serves as both the failure handed in and the detail expected back, since the gate shows the
  // updater's message unchanged.
  const std::string failed = "The download didn\u2019t finish. Check your connection and try again.";
  struct Row {
    const char* name;
    // Fields not named keep their defaults. Running without a phase is therefore the time before
    // the first step is known, which the gate words as "Checking…".
    W::GateUpdate update;
    std::string detail, label;
    bool working;
  };
  const Row rows[] = {
      {"nothing runs", {}, "", "Update now", false},
      {"asking for the release", {.running = true}, "Checking\u2026", "Installing\u2026", true},
      {"downloading, size unknown",
       {.running = true, .phase = DirectUpdater::Phase{Kind::downloading, std::nullopt}},
       "Downloading\u2026", "Installing\u2026", true},
      {"downloading, 42 %",
       {.running = true, .phase = DirectUpdater::Phase{Kind::downloading, 0.42}},
       "Downloading\u2026 42%", "Installing\u2026", true},
      {"checking the download",
       {.running = true, .phase = DirectUpdater::Phase{Kind::checking, std::nullopt}},
       "Checking the download\u2026", "Installing\u2026", true},
      {"download failed", {.failure = failed, .retryable = true}, failed, "Try again", false},
      {"copy refused", {.failure = "Wren couldn\u2019t install the update here.", .retryable = false},
       "Wren couldn\u2019t install the update here.", "Download", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // The formatter is left empty because a retired notice has no return time to show. For the
    // progress row, 0.42 must come out as "42%", and without a fraction the percentage is left
    // off.
    auto text = W::describe(AppModel::Notice::retired("Too old", std::nullopt), true, false, {}, r.update);
    EXPECT_EQ(text.page, W::GatePage);
    EXPECT_EQ(text.detail, r.detail);
    // While an update runs the label is the same in every phase. After a failure it depends on
    // whether trying again can help: "Try again" if so, otherwise "Download".
    EXPECT_EQ(text.primaryLabel, r.label);
    EXPECT_EQ(text.working, r.working);
  }
}

TEST(WindowRootLook, ExpectedBackLine) {
  // A fixed locale and zone keep the expected text the same whatever the machine's own settings
  // are.
  const QLocale c = QLocale::c();
  const QTimeZone utc = QTimeZone::utc();
  EXPECT_EQ(WindowRootLook::expectedBack(std::nullopt, c, utc), "");
  EXPECT_EQ(WindowRootLook::expectedBack("soon, we hope", c, utc), "");
  EXPECT_EQ(WindowRootLook::expectedBack("2026-05-01", c, utc), "") << "a date alone is no date and time";
  const auto plain = WindowRootLook::expectedBack("2026-05-01T10:30:00Z", c, utc);
  const auto fraction = WindowRootLook::expectedBack("2026-05-01T10:30:00.250Z", c, utc);
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // line begins with the prefix.
  EXPECT_EQ(plain.rfind("Expected back by ", 0), 0u) << plain;
  EXPECT_NE(plain.find("10:30"), std::string::npos) << plain;
  // A fraction of a second is accepted and not shown: 10:30:00.250 gives the same line as
  // 10:30:00.
  EXPECT_EQ(plain, fraction);
  const auto offset = WindowRootLook::expectedBack("2026-05-01T12:30:00+02:00", c, utc);
  // 12:30 at two hours ahead of UTC is 10:30 in UTC, so both spellings name one moment and must
  // read alike.
  EXPECT_EQ(offset, plain) << "shown in the given zone";
}

TEST(ShellLook, StatusLabelTable) {
  struct Row {
    Kind kind;
    const char* text;
    const char* colour;
  };
  const Row rows[] = {
      {Kind::disconnected, "Not connected", "textFaint"}, {Kind::connecting, "Connecting", "textDim"},
      {Kind::reasserting, "Connecting", "textDim"},       {Kind::connected, "Protected", "mint"},
      {Kind::disconnecting, "Disconnecting", "textDim"},  {Kind::failed, "Not connected", "amber"},
  };
  // Ties the table to the number of kinds: adding one stops the build here until somebody decides
  // on its label and colour.
  static_assert(TunnelState::kindCount == 6);
  for (const auto& r : rows) {
    auto s = ShellLook::describe(r.kind);
    EXPECT_EQ(s.text, r.text);
    EXPECT_EQ(s.colour, r.colour);
  }
}

TEST(ShellLook, FooterInitial) {
  struct Row {
    std::optional<std::string> email;
    const char* initial;
  };
  const Row rows[] = {
      {std::nullopt, "W"},   {"ana@wren.test", "A"}, {"..._zoe@x.test", "Z"},
      {"7days@x.test", "7"}, {"+-@.", "W"},          {"élise@x.test", "É"},
  };
  // The initial is the first letter or digit, in upper case, beyond ASCII too. "..._zoe" skips
  // four marks and gives Z, 7 stays as it is, and an address with neither, like "+-@.", falls back
  // to W as a missing one does.
  for (const auto& r : rows) EXPECT_EQ(ShellLook::initial(r.email), QString::fromUtf8(r.initial));
}

TEST(ShellLook, SectionsAndTheFooter) {
  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  ShellLook look;
  look.setAdapter(&adapter);
  EXPECT_FALSE(look.statusShown()) << "no status on the Connect section";
  EXPECT_EQ(look.pageTitleNow(), QStringLiteral("Connect"));
  live.model->setTab(AppModel::Tab::skip);
  // No event is handled between the change of section and this check, so the look must answer from
  // the model's present state and not from the last signal it received.
  EXPECT_TRUE(look.statusShown());
  EXPECT_EQ(look.pageTitleNow(), QStringLiteral("Split tunnelling"));
  live.tunnel.setState(TunnelState::failed("x", true));
  // The reason given with the failure does not appear in the footer, which words a failed tunnel
  // like one that is off and sets it apart only by colour.
  EXPECT_EQ(look.statusText(), QStringLiteral("Not connected"));
  EXPECT_EQ(look.statusColour(), QStringLiteral("amber"));

  // Signed out, the footer asks for the sign-in page and leaves the section alone.
  look.account();
  EXPECT_EQ(live.model->tab(), AppModel::Tab::skip);
  // Fatal when empty, because the next line reads through the optional.
  ASSERT_TRUE(live.model->pendingAction());
  EXPECT_EQ(live.model->pendingAction()->kind, AppModel::PendingAction::Kind::signIn);
  AppModelScenes::apply(*live.model, ModelScene::signedIn);
  look.account();
  EXPECT_EQ(live.model->tab(), AppModel::Tab::account);
}

TEST(WindowRoot, ShowsTheNoticeTheSignInRequestAndTheShell) {
  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  live.model->setTab(AppModel::Tab::protection);
  test::Scene scene(
      QStringLiteral("WindowRoot { objectName: \"root\"; anchors.fill: parent; adapter: null }"), 720, 600);
  auto* root = scene.item("root");
  // The adapter is null while the QML is being made and is set only now, so the bindings in the
  // window have to cope with null first and then follow the change.
  root->setProperty("adapter", QVariant::fromValue(&adapter));
  scene.settle();
  // The pages fade: a page counts as shown once it is fully opaque, as gone once hidden.
  auto active = [&](const char* name) {
    // Visibility alone would accept a page that is still fading in. The exact comparison is meant:
    // the fade has to end at full opacity.
    auto* item = scene.item(name);
    return item->isVisible() && item->opacity() == 1.0;
  };
  EXPECT_TRUE(scene.item("shell")->isVisible());
  EXPECT_FALSE(active("notice"));

  // Each fade is waited for until it ends (a bound for a loaded machine, not the fade's length).
  const auto fadeBound = 10000;
  AppModelScenes::apply(*live.model, ModelScene::noticeError);
  // Both halves are awaited in one condition, since the pages overlap during a fade and the new
  // one may be ready before the old one is hidden.
  EXPECT_TRUE(QTest::qWaitFor([&] { return active("notice") && !scene.item("shell")->isVisible(); }, fadeBound));

  AppModelScenes::apply(*live.model, ModelScene::noticeMaintenance);
  EXPECT_TRUE(QTest::qWaitFor([&] { return active("gate") && !active("notice"); }, fadeBound));

  // The device-limit page works with the adapter this window was handed after it was made.
  live.model->setNotice(AppModel::Notice::deviceLimit());
  QObject* limit = nullptr;
  // The page is looked up again on each try because it may not exist yet when the notice is set;
  // the assignment inside the condition keeps the pointer for the checks below.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return (limit = root->findChild<QObject*>(QStringLiteral("deviceLimit"))) != nullptr; }, fadeBound));
  ASSERT_NE(limit, nullptr);
  // Compared by identity: the page must hold this very adapter, not the null the window started
  // with.
  EXPECT_EQ(limit->property("adapter").value<QObject*>(), &adapter);

  // The notice has to be cleared first, because it takes precedence and would keep the sign-in
  // page from showing.
  live.model->setNotice(std::nullopt);
  live.model->setPendingAction(AppModel::PendingAction::signIn());
  EXPECT_TRUE(QTest::qWaitFor([&] { return active("signInPage") && !active("gate"); }, fadeBound));
  EXPECT_FALSE(scene.item("shell")->isVisible());
  scene.takeWarnings();
}

}  // namespace
}  // namespace appTest
}  // namespace wren::ui

namespace wren::ui {
namespace appTest {
namespace {

// The shell shows the page of the model's section, made afresh on each switch, without a warning.
TEST(Shell, ShowsThePageOfEachSection) {
  LiveModel live;
  ModelAdapter adapter(live.model, live.main.get_executor());
  // Signed in before the sections are walked through, so the account section has an account to
  // show.
  AppModelScenes::apply(*live.model, ModelScene::signedIn);
  test::Scene scene(QStringLiteral("Shell { objectName: \"shell\"; anchors.fill: parent; adapter: null }"), 720, 600);
  scene.item("shell")->setProperty("adapter", QVariant::fromValue(&adapter));
  scene.settle();
  // Connect stands at both ends, so the walk also covers coming back to a section whose page has
  // been replaced in between.
  const std::pair<AppModel::Tab, const char*> sections[] = {{AppModel::Tab::connect, "ConnectPage"},
                                                            {AppModel::Tab::locations, "LocationsPage"},
                                                            {AppModel::Tab::protection, "ProtectionPage"},
                                                            {AppModel::Tab::account, "AccountPage"},
                                                            {AppModel::Tab::skip, "SplitTunnelPage"},
                                                            {AppModel::Tab::connect, "ConnectPage"}};
  for (const auto& [tab, page] : sections) {
    live.model->setTab(tab);
    scene.settle();
    auto* area = scene.item("pageArea");
    ASSERT_NE(area, nullptr);
    // Read anew for each section, because a pointer kept from the one before would refer to a page
    // that the switch has replaced.
    auto* shown = area->property("item").value<QQuickItem*>();
    ASSERT_NE(shown, nullptr) << page << ": the page area is empty";
    // A QML type's class name starts with the type's name.
    EXPECT_TRUE(QString::fromLatin1(shown->metaObject()->className()).startsWith(QString::fromLatin1(page)))
        << shown->metaObject()->className() << " for " << page;
    // A page can be made and still have no room; a width above zero shows that the area has laid
    // it out.
    EXPECT_GT(shown->width(), 0);
  }
  // Collected once after the last switch, so a warning from making or removing any of the pages
  // fails the test, with the full text in the message.
  const QStringList warnings = scene.takeWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace appTest
}  // namespace wren::ui
