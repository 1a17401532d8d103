#pragma once
// Threads of our own for calls that block (a keyring that waits on the user, a bulk name lookup),
// so they never hold the GUI thread or an actor's strand.
//
//   auto read = [&] { return store.read(key); };
//   auto reading = wren::offload(env.blocking, std::move(read));
//   auto secret = co_await std::move(reading);

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace wren {

class BlockingPool;
namespace asyncdetail {
boost::asio::awaitable<void> offloadErased(BlockingPool& pool, std::function<void()> call);
}  // namespace asyncdetail

/// A fixed set of threads that run blocking calls. Destroying the pool waits until every call
/// already handed to it has run.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t threads = 2);
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  /// Where the blocking calls run.
  boost::asio::any_io_executor executor() const;
  /// Threads of the pool.
  std::size_t size() const { return size_; }
  /// Offloaded calls whose result is not yet back in the caller's queue. A test driving virtual
  /// time waits for this to reach zero before it moves time on: a call away on the pool is real work.
  std::size_t inFlight() const;

 private:
  friend boost::asio::awaitable<void> asyncdetail::offloadErased(BlockingPool& pool, std::function<void()> call);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::size_t size_;
};

namespace asyncdetail {
/// Runs `call` on the pool and resumes the awaiting coroutine on its own executor afterwards.
boost::asio::awaitable<void> offloadErased(BlockingPool& pool, std::function<void()> call);
}  // namespace asyncdetail

/// Runs `fn()` on `pool` and returns its result (or rethrows what it threw) on the awaiting
/// coroutine's executor, which keeps running other work meanwhile. The call itself cannot be
/// interrupted: cancelling the awaiter takes effect once it has returned. `fn` is moved into the
/// pool's thread (so it must be copyable); what it references must outlive the await.
template <class F>
auto offload(BlockingPool& pool, F fn) -> boost::asio::awaitable<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  // Named locals, not temporaries in the co_await expression: GCC 12 mishandles the lifetime of
  // non-trivial temporaries there.
  if constexpr (std::is_void_v<R>) {
    std::function<void()> call(std::move(fn));
    co_await asyncdetail::offloadErased(pool, std::move(call));
  } else {
    std::optional<R> result;
    std::function<void()> call([&result, f = std::move(fn)]() mutable { result.emplace(f()); });
    co_await asyncdetail::offloadErased(pool, std::move(call));
    co_return std::move(*result);
  }
}

}  // namespace wren
