#include "core/api/ApiClient.h"

namespace wren {

namespace {

// Stands until the request pipeline and its road walk are built: every request ends as the network
// error, as when no road answered.
class NoRoads final : public ApiPipeline {
 public:
  boost::asio::awaitable<RoadReply> perform(ApiClient&, ApiCall) override {
    throw ApiError::network("Can’t reach Wren right now. Check your connection and try again.");
    co_return RoadReply{};
  }
};

}  // namespace

std::shared_ptr<ApiPipeline> ApiClient::ownPipeline() { return std::make_shared<NoRoads>(); }

}  // namespace wren
