// A stand-in for a member whose own definition comes with the edge-host list. It is weak, so that
// definition replaces it at link time without a change here; this file goes once it has landed.

#include "core/api/ApiClient.h"

namespace wren {

[[gnu::weak]] boost::asio::awaitable<void> ApiClient::refreshEdgesIfDue(bool, WallTime) { co_return; }

}  // namespace wren
