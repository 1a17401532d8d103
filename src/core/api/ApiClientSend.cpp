// The typed request's rules on a reply (status, one refresh and repeat on a 401, the session-ending
// codes), and the one shared token refresh.

#include "core/api/ApiClientSend_p.h"

#include <memory>

#include "core/records/JSONValue.h"

#include <nlohmann/json.hpp>

namespace wren {

namespace apidetail {
bool isNull(const json::Value& v) { return v.is_null(); }
}  // namespace apidetail

namespace {

constexpr std::string_view sessionRefreshPath = "/v1/sessions/refresh";

bool success(int status) { return status >= 200 && status <= 299; }

}  // namespace

ApiError ApiClient::sessionChanged() {
  return ApiError(0, "session_changed", "Your sign-in changed while this was under way. Please try again.");
}

ApiError ApiClient::badReply(std::int64_t status) {
  return ApiError(status, "bad_reply", "Unexpected reply from the server.");
}

boost::asio::awaitable<RoadReply> ApiClient::sendChecked(std::string method, std::string path,
                                                         std::optional<Bytes> body, bool authenticated, bool retrying,
                                                         std::optional<std::string> bearer) {
  auto exchange = perform(method, path, body, authenticated, bearer);
  RoadReply reply = co_await std::move(exchange);
  if (success(reply.status)) co_return reply;
  ApiError error = ApiError::decode(reply.status, ByteView(reply.body));
  if (!authenticated) throw error;
  bool ending = error.isAuthLoss();
  if (reply.status == 401 && !retrying && !ending) {
    auto refreshToken = co_await keychain_.string(Keychain::Key::refreshToken);
    if (refreshToken) {
      co_await refresh();
      auto repeat = sendChecked(std::move(method), std::move(path), std::move(body), true, true, std::move(bearer));
      co_return co_await std::move(repeat);
    }
  }
  if (ending) co_await clearSession();
  throw error;
}

boost::asio::awaitable<void> ApiClient::refresh() {
  // The check and the start happen without a suspension between them, so two 401s share one refresh.
  if (!refreshTask_ || refreshTask_.done()) refreshTask_ = SharedTask<void>::spawn(strand_, runRefresh(true));
  auto task = refreshTask_;
  co_await task.wait();
}

boost::asio::awaitable<void> ApiClient::runRefresh(bool retryOnRotation) {
  auto sent = co_await keychain_.string(Keychain::Key::refreshToken);
  if (!sent) throw ApiError(401, "unauthorized", "Please sign in.");
  auto body = toBytes(JSONValue(JSONValue::Object{{"refresh_token", *sent}}).dump(json::Style::sorted));
  auto exchange = perform("POST", std::string(sessionRefreshPath), std::move(body), false, std::nullopt);
  RoadReply reply = co_await std::move(exchange);
  if (success(reply.status)) {
    std::optional<RefreshResponse> fresh;
    try {
      fresh = json::decode<RefreshResponse>(reply.body);
    } catch (const std::exception&) {
    }
    if (fresh) {
      // The answer belongs to the session whose refresh token was sent. After a sign-out, or once
      // another writer stored a newer pair (a sign-in, another process's refresh), storing it would
      // sign the user back in or put one session's tokens beside another's: it is stored only while
      // that token is still the stored one, in one step under the session lock.
      auto storing = storeRefreshed(*sent, fresh->accessToken, fresh->refreshToken);
      const RefreshStore stored = co_await std::move(storing);
      switch (stored) {
        case RefreshStore::stored:
          break;
        case RefreshStore::replaced:
          // Another writer's newer pair is the session now, perhaps another account's: the request
          // that waited is not repeated under it, and it fails without ending that session.
          throw sessionChanged();
        case RefreshStore::signedOut:
          throw ApiError(401, "unauthorized", "Please sign in.");
        case RefreshStore::failed:
          throw ApiError(0, "keychain", "Could not save your sign-in on this computer. Please try again.");
      }
      co_return;
    }
  }
  ApiError error = ApiError::decode(reply.status, ByteView(reply.body), std::string("Please sign in again."));
  if (!error.isAuthLoss()) throw error;
  if (retryOnRotation) {
    // Another writer stored a newer refresh token while this one was out: that one may still work.
    auto now = co_await keychain_.string(Keychain::Key::refreshToken);
    if (now && *now != *sent) {
      co_await runRefresh(false);
      co_return;
    }
  }
  co_await clearSession();
  throw error;
}

}  // namespace wren
