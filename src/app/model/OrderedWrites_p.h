#pragma once
// Writes of one shared record that run on the blocking pool, kept in the order they were started on
// the main executor: the pool's threads may run two writes in either order, and the record must end
// as the later one left it.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "app/model/AppModelKeys_p.h"

namespace wren::modeldetail {

struct OrderedWrites {
  std::mutex mutex;
  /// Main executor only.
  std::uint64_t started = 0;
  /// Under `mutex`.
  std::uint64_t landed = 0;
};

/// Runs `write()` on the pool unless a write started later has landed already. Main executor.
template <class F>
boost::asio::awaitable<void> orderedWrite(BlockingPool& pool, std::shared_ptr<OrderedWrites> order, F write) {
  std::uint64_t ticket = ++order->started;
  return keychainWork(pool, [order = std::move(order), ticket, write = std::move(write)]() mutable {
    std::lock_guard lock(order->mutex);
    if (ticket < order->landed) return;
    order->landed = ticket;
    write();
  });
}

}  // namespace wren::modeldetail
