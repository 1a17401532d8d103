/*
 * Launches the operations as one parallel group and reads the winner from the order in which they
 * completed.
 */
#include "platform/async/Race.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <stdexcept>

namespace wren::asyncdetail {

boost::asio::awaitable<std::size_t> raceErased(std::vector<boost::asio::awaitable<void>> ops) {
  namespace asio = boost::asio;
  if (ops.empty()) throw std::invalid_argument("race of no operations");
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::move(ops.front()), asio::deferred));
  std::vector<Op> group;
  group.reserve(ops.size());
  // Deferred, so no operation starts until the whole group is awaited.
  for (auto& op : ops) group.push_back(asio::co_spawn(ex, std::move(op), asio::deferred));
  auto [order, errors] = co_await asio::experimental::make_parallel_group(std::move(group))
                             .async_wait(asio::experimental::wait_for_one_success(), asio::use_awaitable);
  // Indices come in order of completion: with order {2, 0, 1} and an error only at index 2, the
  // result is 0, even though 1 also succeeded while being cancelled.
  for (std::size_t i : order) {
    if (!errors[i]) co_return i;
  }
  std::rethrow_exception(errors[order.back()]);
}

}  // namespace wren::asyncdetail
