#pragma once
// Sockets that no program this process starts inherits: a browser an opener starts may outlive the
// client, and must not hold its connections. The flag is set as the socket is made (SOCK_CLOEXEC), so
// a program started by another thread at that moment cannot catch the socket either.

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <cerrno>
#include <iterator>
#include <tuple>
#include <utility>

namespace wren::net {

/// Opens `socket` for `protocol` with the close-on-exec flag set from the start, closing it first when
/// it is open. The error of the open.
template <class Socket, class Protocol>
boost::system::error_code openCloseOnExec(Socket& socket, const Protocol& protocol) {
  boost::system::error_code ec;
  if (socket.is_open()) socket.close(ec);
  ec.clear();
  const int fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) return {errno, boost::system::system_category()};
  socket.assign(protocol, fd, ec);
  if (ec) ::close(fd);
  return ec;
}

namespace detail {
template <class Stream>
auto& socketOf(Stream& stream) {
  if constexpr (requires { stream.socket(); }) {
    return stream.socket();  // a Beast stream over the socket
  } else {
    return stream;
  }
}
// An endpoint, or a resolver's entry for one.
template <class Entry>
auto endpointOf(const Entry& entry) {
  if constexpr (requires { entry.endpoint(); }) {
    return entry.endpoint();
  } else {
    return entry;
  }
}
template <class Endpoints>
using EndpointOf = decltype(endpointOf(*std::begin(std::declval<const Endpoints&>())));
}  // namespace detail

/// Connects `stream` (a socket, or a Beast stream over one) to the first of `endpoints` that takes the
/// connection, as Asio's range connect does, but on a socket opened close-on-exec for each attempt.
/// The last attempt's error (`not_found` when there was none) and the endpoint connected to. An
/// attempt cut short (the operation cancelled, the socket closed under it by a time-out) ends the walk.
template <class Stream, class Endpoints>
auto connectCloseOnExec(Stream& stream, const Endpoints& endpoints)
    -> boost::asio::awaitable<std::tuple<boost::system::error_code, detail::EndpointOf<Endpoints>>> {
  using Endpoint = detail::EndpointOf<Endpoints>;
  boost::system::error_code ec = boost::asio::error::not_found;
  for (const auto& entry : endpoints) {
    const Endpoint endpoint = detail::endpointOf(entry);
    if ((ec = openCloseOnExec(detail::socketOf(stream), endpoint.protocol()))) continue;
    auto [connected] = co_await stream.async_connect(endpoint, boost::asio::as_tuple(boost::asio::use_awaitable));
    ec = connected;
    if (!ec) co_return std::tuple{ec, endpoint};
    if (ec == boost::asio::error::operation_aborted || !detail::socketOf(stream).is_open()) break;
  }
  co_return std::tuple{ec, Endpoint{}};
}

}  // namespace wren::net
