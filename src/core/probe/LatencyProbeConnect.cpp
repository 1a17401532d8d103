// The latency probe's socket work: one plain TCP connect. The only file of the probe that
// instantiates Asio's socket operations.
#include "core/probe/LatencyProbe.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wren::LatencyProbe {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<bool> connect(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, std::to_string(port), tuple);
  if (rec) co_return false;
  tcp::socket socket(ex);
  auto [cec, endpoint] = co_await asio::async_connect(socket, endpoints, tuple);
  // A cancelled connect (the probe's time-out) ends here too; the probe has already given up.
  co_return !cec;
}

}  // namespace

Dial tcpDial() {
  return [](const std::string& host, std::uint16_t port) { return connect(host, port); };
}

}  // namespace wren::LatencyProbe
