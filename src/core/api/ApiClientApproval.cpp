// The approving side of a device-code sign-in: who asks with a code, and the answer to it.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"
#include "core/api/TvPending.h"

namespace wren {

boost::asio::awaitable<ApiClient::TvPending> ApiClient::tvLookup(std::string code) {
  auto request = get<TvPending>("/v1/sessions/tv/lookup?code=" + apiops::queryValue(code), true);
  co_return co_await std::move(request);
}

boost::asio::awaitable<void> ApiClient::tvDecide(std::string code, bool approve) {
  auto body = apiops::encodeBody({{"code", std::move(code)}, {"decision", approve ? "approve" : "deny"}});
  auto request = send<EmptyReply>("POST", "/v1/sessions/tv/approve", std::move(body), true);
  co_await std::move(request);
}

}  // namespace wren
