// The executor that posts to the Qt event loop and the model's adapter, with work answered on network
// threads: every continuation, model change and change signal happens on the GUI thread. The data
// handed between the threads is plain (no atomics), so that under ThreadSanitizer a handoff the
// executor fails to order is reported as a race.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "ui/adapter/EventLoopExecutor.h"
#include "ui/adapter/ModelAdapter.h"

namespace wren::ui {
namespace eventLoopThreadsTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Turns the event loop until `done` holds or `limit` passes (a bound for a loaded machine, not a
// measure of speed).
template <class F>
bool spinUntil(F done, std::chrono::milliseconds limit = 60000ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The network side as the application runs it: one io_context served by threads of its own.
struct Network {
  explicit Network(int count = 2) {
    for (int i = 0; i < count; ++i) threads.emplace_back([this] { io.run(); });
  }
  ~Network() {
    work.reset();
    io.stop();
    for (auto& t : threads) t.join();
  }
  bool owns(std::thread::id id) const {
    for (const auto& t : threads) {
      if (t.get_id() == id) return true;
    }
    return false;
  }
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> threads;
};

// One call's data: the question written on the GUI thread, the answer on a network thread.
struct Call {
  int question = 0;
  int answer = 0;
  std::string text;
  std::thread::id answeredOn;
};

struct Tally {
  int rounds = 0;
  int offGui = 0;
  int onGuiAnswer = 0;
  int wrong = 0;
  int tasksDone = 0;
};

asio::awaitable<void> askMany(Network& network, int rounds, int base, std::thread::id gui, Tally& tally) {
  for (int i = 0; i < rounds; ++i) {
    auto call = std::make_unique<Call>();
    call->question = base + i;
    call->text = "question " + std::to_string(call->question);
    co_await asio::co_spawn(
        network.io.get_executor(),
        [c = call.get()]() -> asio::awaitable<void> {
          // Half the answers take a turn of the network loop first, as a real exchange would.
          if (c->question % 2) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
          c->answer = c->question * 3;
          c->text += " answered";
          c->answeredOn = std::this_thread::get_id();
        },
        asio::use_awaitable);
    ++tally.rounds;
    if (std::this_thread::get_id() != gui) ++tally.offGui;
    if (!network.owns(call->answeredOn)) ++tally.onGuiAnswer;
    if (call->answer != call->question * 3 || call->text != "question " + std::to_string(call->question) + " answered") {
      ++tally.wrong;
    }
  }
}

TEST(EventLoopThreads, CallsAnsweredOnNetworkThreadsResumeOnTheGuiThread) {
  EventLoopContext main;
  Network network(3);
  const auto gui = std::this_thread::get_id();
  constexpr int tasks = 8;
  constexpr int rounds = 250;
  Tally tally;
  for (int t = 0; t < tasks; ++t) {
    asio::co_spawn(main.get_executor(), askMany(network, rounds, t * 100000, gui, tally),
                   [&tally](std::exception_ptr e) {
                     EXPECT_FALSE(e);
                     ++tally.tasksDone;
                   });
  }
  ASSERT_TRUE(spinUntil([&] { return tally.tasksDone == tasks; }));
  EXPECT_EQ(tally.rounds, tasks * rounds);
  EXPECT_EQ(tally.offGui, 0) << "a continuation ran on a network thread";
  EXPECT_EQ(tally.onGuiAnswer, 0) << "an answer was not made on the network threads";
  EXPECT_EQ(tally.wrong, 0);
}

TEST(EventLoopThreads, PostsFromManyThreadsRunOnTheGuiThreadInEachThreadsOrder) {
  EventLoopContext main;
  const auto gui = std::this_thread::get_id();
  constexpr int posters = 4;
  constexpr int each = 1000;
  std::vector<std::vector<int>> seen(posters);
  int offGui = 0;
  int ran = 0;
  std::vector<std::thread> threads;
  for (int p = 0; p < posters; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < each; ++i) {
        // Written here, read on the GUI thread.
        auto payload = std::make_unique<std::string>(std::to_string(i));
        asio::post(main.get_executor(), [&, p, payload = std::move(payload)] {
          if (std::this_thread::get_id() != gui) ++offGui;
          seen[p].push_back(std::stoi(*payload));
          ++ran;
        });
      }
    });
  }
  ASSERT_TRUE(spinUntil([&] { return ran == posters * each; }));
  for (auto& t : threads) t.join();
  EXPECT_EQ(offGui, 0);
  for (int p = 0; p < posters; ++p) {
    ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(each));
    for (int i = 0; i < each; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
  }
}

TEST(EventLoopThreads, TimersOnTheGuiExecutorCompleteOnTheGuiThread) {
  EventLoopContext main;
  const auto gui = std::this_thread::get_id();
  constexpr int count = 300;
  std::vector<std::unique_ptr<asio::steady_timer>> timers;
  std::vector<int> fired(count, 0);
  int offGui = 0;
  int done = 0;
  for (int i = 0; i < count; ++i) {
    timers.push_back(std::make_unique<asio::steady_timer>(main.get_executor(), std::chrono::microseconds(i * 10)));
    timers.back()->async_wait([&, i](boost::system::error_code ec) {
      if (std::this_thread::get_id() != gui) ++offGui;
      if (!ec) ++fired[i];
      ++done;
    });
  }
  ASSERT_TRUE(spinUntil([&] { return done == count; }));
  EXPECT_EQ(offGui, 0);
  for (int i = 0; i < count; ++i) EXPECT_EQ(fired[i], 1) << i;
}

// A clock whose waits are served on the network threads, as the API client's calls are: the fake
// API's answers then come back from there, and the model resumes through the main executor.
class NetworkClock final : public Clock {
 public:
  explicit NetworkClock(Network& network) : network_(network) {}
  WallTime wallNow() const override { return system_.wallNow(); }
  MonoTime monoNow() const override { return system_.monoNow(); }
  asio::awaitable<void> sleep(Duration d) override {
    co_await asio::co_spawn(
        network_.io.get_executor(),
        [this, d]() -> asio::awaitable<void> {
          asio::steady_timer timer(co_await asio::this_coro::executor, d);
          co_await timer.async_wait(asio::use_awaitable);
          if (!network_.owns(std::this_thread::get_id())) ++offNetwork_;
        },
        asio::use_awaitable);
  }
  /// Network thread only while waits run; read once they are all done.
  int offNetwork() const { return offNetwork_; }

 private:
  Network& network_;
  SystemClock system_;
  std::atomic<int> offNetwork_{0};
};

class ThreadWatch final : public AppModelObserver {
 public:
  explicit ThreadWatch(std::thread::id gui) : gui_(gui) {}
  void willChange(AppModel::Field) override {
    ++changes;
    if (std::this_thread::get_id() != gui_) ++offGui;
  }
  int changes = 0;
  int offGui = 0;

 private:
  std::thread::id gui_;
};

TEST(EventLoopThreads, ModelAnswersFromNetworkThreadsChangeTheModelOnTheGuiThread) {
  const auto gui = std::this_thread::get_id();
  EventLoopContext main;
  Network network(2);
  NetworkClock clock(network);
  wren::test::TestEnvironment env{clock};
  wren::test::TempDir dir;
  wren::test::FakeModelApi api{clock};
  wren::test::FakeModelTunnel tunnel;
  wren::test::FakeModelSystem system;
  Keychain keychain("wren-test", std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json",
                                                                   [](std::string_view) {}));
  SettingsStore defaults(dir.path() / "config" / "defaults.json");
  for (auto name : {"status", "methods", "locations", "whoami", "whoami(fresh)", "warmRoad", "cachedAccount"}) {
    api.behaviour[name].delay = 1ms;
  }
  auto model = AppModel::create(
      AppModel::Services{main.get_executor(), env.env, api, tunnel, system, keychain, defaults, [] { return false; }});
  ThreadWatch watch(gui);
  model->addObserver(&watch);
  int signals = 0;
  int signalsOffGui = 0;
  {
    ModelAdapter adapter(model, main.get_executor());
    QObject::connect(&adapter, &ModelAdapter::changed, [&] {
      ++signals;
      if (std::this_thread::get_id() != gui) ++signalsOffGui;
    });
    constexpr int refreshes = 40;
    int finished = 0;
    adapter.run([&finished](AppModel& m) -> asio::awaitable<void> {
      co_await m.start();
      ++finished;
    });
    ASSERT_TRUE(spinUntil([&] { return finished == 1; }));
    for (int i = 0; i < refreshes; ++i) {
      adapter.run([&finished](AppModel& m) -> asio::awaitable<void> {
        co_await m.syncNow(true);
        ++finished;
      });
    }
    ASSERT_TRUE(spinUntil([&] { return finished == 1 + refreshes; }));
    ASSERT_TRUE(spinUntil([&] { return model->whoami().has_value(); }));
    // Let the last queued signal out, then every call the model still has out come back.
    ASSERT_TRUE(spinUntil([&] { return api.running == 0; }));
    QCoreApplication::processEvents();
  }
  model->removeObserver(&watch);
  EXPECT_GE(api.count("status"), 2u);
  EXPECT_GT(watch.changes, 0);
  EXPECT_EQ(watch.offGui, 0) << "the model changed on a network thread";
  EXPECT_GT(signals, 0);
  EXPECT_EQ(signalsOffGui, 0);
  // The model's tasks end at their next wait (an answer still out comes back first); then the model
  // goes, before the fakes it refers to.
  std::weak_ptr<AppModel> left = model;
  model->cancelTasks();
  model.reset();
  ASSERT_TRUE(spinUntil([&] { return left.expired() && api.running == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(clock.offNetwork(), 0) << "an answer was not made on the network threads";
}

}  // namespace
}  // namespace eventLoopThreadsTest
}  // namespace wren::ui
