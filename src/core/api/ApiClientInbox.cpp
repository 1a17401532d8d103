// The last road: the request sealed to the service and carried through public Nostr relays.

#include "core/api/ApiClient.h"

namespace wren {

boost::asio::awaitable<std::optional<RoadReply>> ApiClient::throughInbox(std::string, std::string,
                                                                         std::optional<Bytes>, bool,
                                                                         std::optional<std::string>) {
  co_return std::nullopt;
}

}  // namespace wren
