// The tunnel ping's socket work: one UDP query and its answer. The only file of the ping that
// instantiates Asio's socket operations.
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/env/Environment.h"
#include "core/probe/Milliseconds.h"
#include "core/probe/TunnelPing.h"
#include "platform/async/Clock.h"
#include "platform/net/CloseOnExec.h"
#include "platform/async/Within.h"
#include "platform/net/Resolver.h"
#include "platform/random/Random.h"

namespace wren::TunnelPing {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
// Completions hand back their error code as a value, so a failed send or receive becomes an empty
// result instead of an exception.
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

// One exchange, unbounded: the caller puts the time-out around it.
asio::awaitable<std::optional<std::int64_t>> exchange(const Environment& env, std::string resolver,
                                                      std::uint16_t id, std::string name) {
  Clock& clock = env.clock;
  std::vector<asio::ip::address> addresses;
  try {
    // The lookup runs before the start time is taken, so it uses up the caller's time-out but does
    // not count towards the round trip.
    addresses = co_await env.resolver.lookup(resolver, port);
  } catch (const net::LookupError&) {
    co_return std::nullopt;
  }
  if (addresses.empty()) co_return std::nullopt;
  const udp::endpoint peer(addresses.front(), port);
  auto ex = co_await asio::this_coro::executor;
  udp::socket socket(ex);
  boost::system::error_code ec;
  ec = net::openCloseOnExec(socket, peer.protocol());
  // Connecting a UDP socket fixes its peer: the send needs no endpoint, and datagrams from other
  // senders are not delivered to the receive.
  if (!ec) socket.connect(peer, ec);
  if (ec) co_return std::nullopt;
  const Bytes q = query(id, name);
  const auto start = clock.monoNow();
  auto [sec, sent] = co_await socket.async_send(asio::buffer(q), tuple);
  if (sec) co_return std::nullopt;
  std::array<std::uint8_t, 1500> buffer{};
  auto [rec2, n] = co_await socket.async_receive(asio::buffer(buffer), tuple);
  if (rec2 || n == 0 || !isAnswer(ByteView(buffer.data(), n), id)) co_return std::nullopt;
  co_return probe::elapsedMs(clock.monoNow() - start);
}

}  // namespace

asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string resolver, int tries,
                                                     double timeout, std::string name) {
  co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
  std::optional<std::int64_t> lowest;
  for (int i = 0; i < std::max(tries, 1); ++i) {
    const auto id = static_cast<std::uint16_t>(1 + env.random.below(65535));
    std::optional<std::int64_t> ms;
    // The coroutine does not start until within awaits it. It gets its own copies of both strings
    // because later tries need them again, while env is held by reference and must outlive the
    // call.
    auto op = exchange(env, resolver, id, name);
    try {
      // A time-out leaves ms empty and the loop goes on to the next try; other exceptions leave
      // measure.
      ms = co_await within(env.clock, secondsToDuration(timeout), std::move(op));
    } catch (const TimeoutError&) {
    }
    // Results of 30, nothing and 12 give 12.
    if (ms) lowest = lowest ? std::min(*lowest, *ms) : *ms;
  }
  co_return lowest;
}

}  // namespace wren::TunnelPing
