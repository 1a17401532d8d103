// Sign-out: the session ends here first, then the service is told with the tokens taken along.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"

namespace wren {

namespace {

constexpr std::string_view refreshPath = "/v1/sessions/refresh";
constexpr std::string_view logoutPath = "/v1/sessions/logout";

}  // namespace

boost::asio::awaitable<bool> ApiClient::signOutNow(std::optional<std::string> publicKey) {
  // Read and cleared in one step, before anything else: no store or refresh lands between the two.
  auto taking = takeSession();
  TakenTokens taken = co_await std::move(taking);
  auto rest = signOutWith(std::move(taken.access), std::move(taken.refresh), std::move(publicKey));
  co_return co_await std::move(rest);
}

boost::asio::awaitable<bool> ApiClient::signOutWith(std::optional<std::string> access,
                                                    std::optional<std::string> refreshToken,
                                                    std::optional<std::string> publicKey) {
  if (!access && !refreshToken) co_return true;

  if (refreshToken) {
    // Straight through the pipeline: the typed request's own refresh rules must not act on it.
    std::optional<RoadReply> reply;
    try {
      auto exchange = perform("POST", std::string(refreshPath),
                              apiops::encodeBody({{"refresh_token", *refreshToken}}), false, std::nullopt);
      reply = co_await std::move(exchange);
    } catch (const std::exception&) {
      // No reply: the tokens as stored are all there is.
    }
    if (reply) {
      std::optional<RefreshResponse> fresh;
      if (reply->status >= 200 && reply->status <= 299) {
        try {
          fresh = json::decode<RefreshResponse>(reply->body);
        } catch (const std::exception&) {
        }
      }
      if (fresh) {
        access = std::move(fresh->accessToken);
        refreshToken = std::move(fresh->refreshToken);
      } else if (ApiError::decode(reply->status, ByteView(reply->body)).isAuthLoss()) {
        // The service has ended this session already.
        co_return true;
      }
    }
  }
  if (!access) co_return false;

  bool forgotten = true;
  if (publicKey) {
    try {
      auto forget = send<EmptyReply>("POST", "/v1/devices/forget", apiops::encodeBody({{"public_key", *publicKey}}),
                                     true, false, access);
      co_await std::move(forget);
    } catch (const std::exception&) {
      forgotten = false;
    }
  }
  if (refreshToken) {
    try {
      auto logoutCall = send<std::optional<EmptyReply>>(
          "POST", std::string(logoutPath), apiops::encodeBody({{"refresh_token", *refreshToken}}), true, false, access);
      co_await std::move(logoutCall);
    } catch (const std::exception&) {
      // The session is over here whatever the service says.
    }
  }
  co_return forgotten;
}

boost::asio::awaitable<void> ApiClient::logout() {
  auto access = co_await keychain_.string(Keychain::Key::accessToken);
  auto refreshToken = co_await keychain_.string(Keychain::Key::refreshToken);
  if (access && refreshToken) {
    try {
      auto logoutCall = send<std::optional<EmptyReply>>("POST", std::string(logoutPath),
                                                        apiops::encodeBody({{"refresh_token", *refreshToken}}), true);
      co_await std::move(logoutCall);
    } catch (const std::exception&) {
      // Ended here below in any case.
    }
  }
  co_await clearSession();
}

}  // namespace wren
