#pragma once
// Runs one coroutine to its end on an io_context of its own, for tests of asynchronous operations:
// what it returned or threw, how long it took and how often it completed (exactly once is right).
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace wren::test {

/// The outcome of `run`. With E = void, `error` holds whatever the operation threw; with an error type,
/// it holds that type, and any other exception lands in `unexpected` (and fails the test).
template <class T, class E = void>
struct Done {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  std::optional<Value> value;
  std::conditional_t<std::is_void_v<E>, std::exception_ptr, std::optional<E>> error{};
  std::exception_ptr unexpected;
  std::chrono::duration<double> elapsed{};
  int completions = 0;
};

/// Runs `op` on a fresh io_context until it completes or `bound` passes (a bound far above any
/// deadline under test, so a hang fails rather than blocks the suite).
template <class E = void, class T>
Done<T, E> run(boost::asio::awaitable<T> op, std::chrono::steady_clock::duration bound = std::chrono::seconds(20)) {
  boost::asio::io_context io;
  Done<T, E> out;
  auto start = std::chrono::steady_clock::now();
  auto failed = [&](std::exception_ptr e) {
    ++out.completions;
    out.elapsed = std::chrono::steady_clock::now() - start;
    if (!e) return false;
    if constexpr (std::is_void_v<E>) {
      out.error = e;
    } else {
      try {
        std::rethrow_exception(e);
      } catch (const E& caught) {
        out.error = caught;
      } catch (...) {
        out.unexpected = std::current_exception();
        ADD_FAILURE() << "the operation threw an exception of an unexpected type";
      }
    }
    return true;
  };
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(io, std::move(op), [&](std::exception_ptr e) {
      if (!failed(e)) out.value.emplace();
    });
  } else {
    boost::asio::co_spawn(io, std::move(op), [&](std::exception_ptr e, T v) {
      if (!failed(e)) out.value = std::move(v);
    });
  }
  io.run_for(bound);
  return out;
}

}  // namespace wren::test
