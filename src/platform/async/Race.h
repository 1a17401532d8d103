#pragma once
// The first good answer among several attempts.
//
//   std::vector<boost::asio::awaitable<Connection>> tries;
//   for (auto& road : roads) tries.push_back(open(road));
//   Connection c = co_await wren::race(std::move(tries));

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace wren {

namespace asyncdetail {
/// Runs every operation at once on the caller's executor; returns the index of the first to
/// succeed, after the others have been cancelled and have ended.
boost::asio::awaitable<std::size_t> raceErased(std::vector<boost::asio::awaitable<void>> ops);

template <class T>
boost::asio::awaitable<void> storeAt(boost::asio::awaitable<T> op, std::optional<T>& out) {
  out.emplace(co_await std::move(op));
}
}  // namespace asyncdetail

/// Runs all `ops` concurrently on the awaiting coroutine's executor and returns the result of the
/// first one to succeed. The moment one succeeds, the others are cancelled (terminal cancellation
/// through their slots), and the race returns only after every one of them has ended: nothing it
/// started outlives it. Results the losers still produced on their way out are destroyed.
///
/// When every operation fails, rethrows the error of the one that failed LAST: each attempt has
/// then run its course, and the last word is usually the most telling (a time-out after refusals).
/// Cancelling the caller cancels every operation (and so ends with the last one's error, usually
/// `operation_aborted`). An empty list throws `std::invalid_argument` at once.
template <class T>
boost::asio::awaitable<T> race(std::vector<boost::asio::awaitable<T>> ops) {
  if constexpr (std::is_void_v<T>) {
    co_await asyncdetail::raceErased(std::move(ops));
  } else {
    std::vector<std::optional<T>> results(ops.size());
    std::vector<boost::asio::awaitable<void>> erased;
    erased.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      erased.push_back(asyncdetail::storeAt(std::move(ops[i]), results[i]));
    }
    std::size_t winner = co_await asyncdetail::raceErased(std::move(erased));
    co_return std::move(*results[winner]);
  }
}

}  // namespace wren
