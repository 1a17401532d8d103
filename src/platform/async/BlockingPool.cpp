#include "platform/async/BlockingPool.h"

#include <atomic>

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

namespace wren {

struct BlockingPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
  std::atomic<std::size_t> inFlight{0};
};

BlockingPool::BlockingPool(std::size_t threads)
    : impl_(std::make_unique<Impl>(threads == 0 ? 1 : threads)), size_(threads == 0 ? 1 : threads) {}

BlockingPool::~BlockingPool() { impl_->pool.join(); }

asio::any_io_executor BlockingPool::executor() const { return impl_->pool.get_executor(); }

std::size_t BlockingPool::inFlight() const { return impl_->inFlight.load(); }

namespace asyncdetail {

asio::awaitable<void> offloadErased(BlockingPool& pool, std::function<void()> call) {
  auto home = co_await asio::this_coro::executor;
  std::exception_ptr error;
  auto start = [&](auto handler) {
    // The caller's executor must not run out of work while the call is away on the pool. Moved, not
    // copied, into the pool's call: its one owner is there, so no count of it is shared between the
    // two threads.
    auto back = asio::prefer(home, asio::execution::outstanding_work.tracked);
    auto* impl = pool.impl_.get();
    ++impl->inFlight;
    asio::post(pool.executor(), [&call, &error, back = std::move(back), impl, handler = std::move(handler)]() mutable {
      try {
        call();
      } catch (...) {
        error = std::current_exception();
      }
      asio::post(back, std::move(handler));
      // Counted down only once the result is queued, so "none in flight" means "all queued".
      --impl->inFlight;
    });
  };
  auto away = asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(start), asio::use_awaitable);
  co_await std::move(away);
  if (error) std::rethrow_exception(error);
}

}  // namespace asyncdetail
}  // namespace wren
