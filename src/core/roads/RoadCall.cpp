/*
 * Turns whatever escapes a road's exchange into a `RoadFailure`: `run` awaits the exchange, and
 * `rethrow` asks the road's own mapper before falling back to a general kind.
 */
#include "core/roads/RoadCall_p.h"

#include <boost/asio/this_coro.hpp>

namespace wren::roadcall {

RoadReply checked(RoadReply reply, const RoadLimits& limits) {
  // A body of exactly `maxBody` bytes passes.
  if (reply.body.size() > limits.maxBody) {
    throw RoadFailure(RoadFailure::Kind::tooLarge, std::to_string(reply.body.size()) + " bytes");
  }
  return reply;
}

namespace {

[[noreturn]] void rethrow(std::exception_ptr error, bool cancelled, const Known& known) {
  if (auto f = known(error, cancelled)) throw *f;
  try {
    std::rethrow_exception(error);
  } catch (const RoadFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw RoadFailure(cancelled ? RoadFailure::Kind::cancelled : RoadFailure::Kind::connect, e.what());
  } catch (...) {
    throw RoadFailure(cancelled ? RoadFailure::Kind::cancelled : RoadFailure::Kind::connect);
  }
}

}  // namespace

boost::asio::awaitable<RoadReply> run(boost::asio::awaitable<RoadReply> exchange, RoadLimits limits, Known known) {
  std::exception_ptr error;
  try {
    auto reply = co_await std::move(exchange);
    co_return checked(std::move(reply), limits);
  } catch (...) {
    // `co_await` is not allowed inside a handler, so the error is kept here and the cancellation
    // state is read after the block.
    error = std::current_exception();
  }
  auto state = co_await boost::asio::this_coro::cancellation_state;
  rethrow(error, state.cancelled() != boost::asio::cancellation_type::none, known);
}

}  // namespace wren::roadcall
