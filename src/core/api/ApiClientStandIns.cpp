// A stand-in for the edge-list refresh that the fleet fetch starts, until the edge-host list lands
// with its own definition. It is weak, so that definition replaces it at link time without a change
// here; this file goes then.

#include "core/api/ApiClient.h"

namespace wren {

[[gnu::weak]] boost::asio::awaitable<void> ApiClient::refreshEdgesIfDue(bool, WallTime) { co_return; }

}  // namespace wren
