#pragma once
// Driving an io_context in real time from a test, every wait bounded: run one operation to its end,
// or run until a condition holds.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace wren::test {

/// Runs the context until `done()` holds or `bound` has passed; returns whether it held.
inline bool runUntil(boost::asio::io_context& io, const std::function<bool()>& done,
                     std::chrono::milliseconds bound = std::chrono::seconds(3)) {
  io.restart();
  auto until = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < until) io.run_one_for(std::chrono::milliseconds(10));
  return done();
}

/// Spawns `op` on the context and runs it to its end (at most `bound`); returns its result or
/// rethrows its exception. Throws std::runtime_error when it has not ended in time.
template <class T>
T runFor(boost::asio::io_context& io, boost::asio::awaitable<T> op,
         std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        try {
          if constexpr (std::is_void_v<T>) {
            co_await std::move(op);
          } else {
            value.emplace(co_await std::move(op));
          }
        } catch (...) {
          error = std::current_exception();
        }
        done = true;
      },
      boost::asio::detached);
  if (!runUntil(io, [&] { return done; }, bound)) throw std::runtime_error("operation did not finish in time");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace wren::test
