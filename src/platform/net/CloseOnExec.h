#pragma once
// Sockets that no program this process starts inherits: a browser an opener starts may outlive the
// client, and must not hold its connections.

#include <fcntl.h>

#include <boost/system/error_code.hpp>

#include <cerrno>

namespace wren::net {

/// Opens `socket` (closed) for `protocol` with the close-on-exec flag set. The error of the open or
/// of the flag; the socket is closed again when setting the flag failed.
template <class Socket, class Protocol>
boost::system::error_code openCloseOnExec(Socket& socket, const Protocol& protocol) {
  boost::system::error_code ec;
  socket.open(protocol, ec);
  if (ec) return ec;
  if (::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC) != 0) {
    ec.assign(errno, boost::system::system_category());
    boost::system::error_code ignored;
    socket.close(ignored);
  }
  return ec;
}

}  // namespace wren::net
