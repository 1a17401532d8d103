#pragma once
// Calling the API client from another executor. The client is an actor: its calls run on its strand.

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "core/api/ApiClient.h"
#include "platform/async/TaskHandle.h"

namespace wren {

/// Runs `op` on the client's strand; the caller resumes on its own executor. A caller that is
/// cancelled stops waiting at once and the call is cancelled on the strand, where it is counted
/// until it has ended: the client's `stop()` waits for it.
template <class T>
boost::asio::awaitable<T> onClientStrand(ApiClient& client, boost::asio::awaitable<T> op) {
  return runOn(client.executor(), client.calls().counted(std::move(op)));
}

}  // namespace wren
