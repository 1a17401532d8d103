// offload: the call runs on the pool's threads, its result or exception comes back to the awaiting
// coroutine on its own executor.
#include "platform/async/BlockingPool.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace wren {
namespace {

namespace asio = boost::asio;

TEST(BlockingPool, ResultsAndErrorsComeBackToTheCaller) {
  BlockingPool pool(2);
  asio::io_context io;
  auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  std::thread::id resumedOn;
  int value = 0;
  std::string error;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        value = co_await offload(pool, [&] {
          ranOn = std::this_thread::get_id();
          return 42;
        });
        resumedOn = std::this_thread::get_id();
        try {
          co_await offload(pool, []() -> int { throw std::runtime_error("keyring locked"); });
        } catch (const std::runtime_error& e) {
          error = e.what();
        }
        co_await offload(pool, [] {});  // a call without a result
      }(),
      [](std::exception_ptr e) {
        if (e) std::rethrow_exception(e);
      });
  io.run();
  EXPECT_EQ(value, 42);
  EXPECT_NE(ranOn, caller);
  EXPECT_EQ(resumedOn, caller);
  EXPECT_EQ(error, "keyring locked");
}

}  // namespace
}  // namespace wren
