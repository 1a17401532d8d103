// The latency probe's socket work: one plain TCP connect. The only file of the probe that
// instantiates Asio's socket operations.
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/env/Environment.h"
#include "core/probe/LatencyProbe.h"
#include "platform/net/CloseOnExec.h"
#include "platform/net/Resolver.h"

namespace wren::LatencyProbe {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

asio::awaitable<bool> connect(const net::Resolver& resolver, std::string host, std::uint16_t port) {
  std::vector<asio::ip::address> addresses;
  try {
    addresses = co_await resolver.lookup(host, port);
  } catch (const net::LookupError&) {
    co_return false;
  }
  auto ex = co_await asio::this_coro::executor;
  // Each address in turn, within the attempt's one time-out.
  for (const auto& address : addresses) {
    tcp::socket socket(ex);
    const tcp::endpoint peer(address, port);
    if (net::openCloseOnExec(socket, peer.protocol())) continue;
    auto [ec] = co_await socket.async_connect(peer, tuple);
    if (!ec) co_return true;
    if (ec == asio::error::operation_aborted) co_return false;
  }
  co_return false;
}

}  // namespace

Dial tcpDial(const Environment& env) {
  const net::Resolver* resolver = &env.resolver;
  return [resolver](const std::string& host, std::uint16_t port) { return connect(*resolver, host, port); };
}

}  // namespace wren::LatencyProbe
