// offload: the call runs on the pool's threads, its result or exception comes back to the awaiting
// coroutine on its own executor.
#include "platform/async/BlockingPool.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace wren {
namespace blockingPoolTest {
namespace {

namespace asio = boost::asio;

struct Seen {
  std::thread::id ranOn;
  std::thread::id resumedOn;
  int value = 0;
  std::string error;
};

// A plain coroutine, not a capturing lambda: a lambda's captures die with the closure object.
asio::awaitable<void> calls(BlockingPool& pool, Seen& seen) {
  seen.value = co_await offload(pool, [&seen] {
    seen.ranOn = std::this_thread::get_id();
    return 42;
  });
  seen.resumedOn = std::this_thread::get_id();
  try {
    co_await offload(pool, []() -> int { throw std::runtime_error("keyring locked"); });
  } catch (const std::runtime_error& e) {
    seen.error = e.what();
  }
  co_await offload(pool, [] {});  // a call without a result
}

TEST(BlockingPool, ResultsAndErrorsComeBackToTheCaller) {
  BlockingPool pool(2);
  asio::io_context io;
  Seen seen;
  asio::co_spawn(io, calls(pool, seen), [](std::exception_ptr e) {
    if (e) std::rethrow_exception(e);
  });
  io.run();
  EXPECT_EQ(seen.value, 42);
  EXPECT_NE(seen.ranOn, std::this_thread::get_id());
  EXPECT_EQ(seen.resumedOn, std::this_thread::get_id());
  EXPECT_EQ(seen.error, "keyring locked");
}

}  // namespace
}  // namespace blockingPoolTest
}  // namespace wren
