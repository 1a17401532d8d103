// Large bodies in pieces: a few calls whose bodies can be large are sent as small numbered pieces,
// then one finishing request asks the service to run the call on the reassembled body.

#include "core/api/ApiClient.h"

namespace wren {

bool ApiClient::piecesWanted(std::string_view, std::string_view, std::size_t) const { return false; }

boost::asio::awaitable<std::optional<RoadReply>> ApiClient::walkPieces(std::vector<Road>, std::string, Bytes, bool,
                                                                       std::optional<std::string>) {
  co_return std::nullopt;
}

std::string ApiClient::sha256Hex(ByteView) { return {}; }

ApiClient::Road ApiClient::retarget(const Road& road, std::string_view) { return road; }

}  // namespace wren
