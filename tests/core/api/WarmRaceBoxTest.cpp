/*
 * Checks when a race between roads counts as over and which road wins it. Each probe hands its
 * result to finish(), deadline() ends the race from outside, and a coroutine waiting on the box
 * resumes once with the winner's key or nothing. The box's second argument picks the mode: true
 * ends at the first answer, false waits for all the roads. The Waiter has to start waiting before
 * results arrive, and its context runs only when polled.
 */
#include "core/api/WarmRaceBox.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace wren {
namespace warmRaceBoxTest {
namespace {

std::exception_ptr failure() { return std::make_exception_ptr(std::runtime_error("refused")); }

// Awaits the box's wait on a context of its own, run until idle: nothing when the race is not over.
struct Waiter {
  explicit Waiter(const WarmRaceBox& box) {
    boost::asio::co_spawn(io, box.wait(), [this](std::exception_ptr e, std::optional<std::string> w) {
      ++resumed;
      if (!e) winner = std::move(w);
    });
    // Starts the coroutine now, so that it is already waiting when the test reports the first
    // result.
    io.poll();
  }
  bool over() {
    // A context that has run out of work stays stopped, and poll() would then do nothing;
    // restart() clears that.
    io.restart();
    io.poll();
    return resumed > 0;
  }
  boost::asio::io_context io;
  // A count and not a flag, so that a second resume would show.
  int resumed = 0;
  std::optional<std::string> winner;
};

TEST(WarmRaceBoxTest, FirstAnswerEndsTheRaceAtTheFirstRoadThatAnswers) {
  WarmRaceBox box(3, true);
  Waiter w(box);
  box.finish({ApiRoad::base("https://a.wren.test/p"), failure(), 0.1});
  EXPECT_FALSE(w.over());
  box.finish({ApiRoad::relay("203.0.113.3", 2095), nullptr, 0.8});
  ASSERT_TRUE(w.over());
  EXPECT_EQ(w.winner, "relay:203.0.113.3:2095");
  // A straggler and the deadline find the race over: kept, not resumed again.
  box.finish({ApiRoad::edge("e.apps-a.test"), nullptr, 0.2});
  box.deadline();
  EXPECT_TRUE(w.over());
  EXPECT_EQ(w.resumed, 1);
  EXPECT_EQ(box.results().size(), 3u);
}

TEST(WarmRaceBoxTest, AllAnswersWaitsForEveryRoadAndTheWinnerIsTheFirstToArrive) {
  WarmRaceBox box(3, false);
  Waiter w(box);
  box.finish({ApiRoad::edge("e.apps-a.test"), nullptr, 2.5});
  EXPECT_FALSE(w.over());
  box.finish({ApiRoad::relay("203.0.113.3", 2095), nullptr, 0.4});
  EXPECT_FALSE(w.over());
  box.finish({ApiRoad::base("https://a.wren.test/p"), failure(), 0.1});
  ASSERT_TRUE(w.over());
  // Arrival order decides, not the reported time: the edge came first with 2.5 and beats the
  // relay's 0.4.
  EXPECT_EQ(w.winner, "edge:e.apps-a.test");
}

TEST(WarmRaceBoxTest, TheDeadlineEndsTheRaceWithWhatItHas) {
  WarmRaceBox none(2, true);
  Waiter empty(none);
  none.finish({ApiRoad::base("https://a.wren.test/p"), failure(), 0.1});
  none.deadline();
  ASSERT_TRUE(empty.over());
  EXPECT_EQ(empty.winner, std::nullopt);

  WarmRaceBox some(3, false);
  Waiter partial(some);
  some.finish({ApiRoad::relay("203.0.113.3", 2095), nullptr, 0.4});
  some.deadline();
  ASSERT_TRUE(partial.over());
  EXPECT_EQ(partial.winner, "relay:203.0.113.3:2095");
}

TEST(WarmRaceBoxTest, ProbesFinishingOnManyThreadsResumeTheRaceOnce) {
  constexpr int roads = 16;
  WarmRaceBox box(roads, false);
  Waiter w(box);
  std::vector<std::thread> threads;
  for (int i = 0; i < roads; ++i) {
    threads.emplace_back([&box, i] {
      box.finish({ApiRoad::relay("203.0.113." + std::to_string(i), 2095), i % 2 ? nullptr : failure(), 0.1});
      box.deadline();
    });
  }
  for (auto& t : threads) t.join();
  // Polled only after the join, so the handler runs on this thread alone. The winner is left
  // unchecked because it depends on scheduling.
  ASSERT_TRUE(w.over());
  EXPECT_EQ(w.resumed, 1);
  // The first deadline can end the race while other probes are still running; their results are
  // kept all the same.
  EXPECT_EQ(box.results().size(), static_cast<std::size_t>(roads));
}

}  // namespace
}  // namespace warmRaceBoxTest
}  // namespace wren
