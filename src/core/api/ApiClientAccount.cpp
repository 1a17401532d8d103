// The simplest endpoint operations: sign-in methods, platform status, the direct edition's release
// record, public locations, the account, its tracker-blocking preference and its deletion.

#include "core/api/ApiClientSend_p.h"

#include "core/api/AccountEnvelope.h"
#include "core/api/ApiOperations_p.h"
#include "core/api/DirectStatus.h"
#include "core/keys/RequestProof.h"
#include "platform/async/BlockingPool.h"

namespace wren {

namespace {

// The direct edition's platform name in the status query, whatever the configured platform.
constexpr std::string_view directPlatform = "linux-direct";

}  // namespace

boost::asio::awaitable<SignInMethods> ApiClient::methods() {
  auto request = get<SignInMethods>("/v1/sessions/methods", false);
  co_return co_await std::move(request);
}

boost::asio::awaitable<PlatformStatus> ApiClient::status() {
  auto request = get<PlatformStatus>("/v1/status?platform=" + config_.platform, false);
  co_return co_await std::move(request);
}

boost::asio::awaitable<std::optional<DirectRelease>> ApiClient::directRelease() {
  auto request = get<DirectStatus>("/v1/status?platform=" + std::string(directPlatform), false);
  DirectStatus reply = co_await std::move(request);
  co_return std::move(reply.direct);
}

boost::asio::awaitable<std::vector<PublicLocation>> ApiClient::locations() {
  auto request = get<LocationsResponse>("/v1/locations", false);
  LocationsResponse reply = co_await std::move(request);
  rememberApiOrder(reply.apiOrder);
  co_return std::move(reply.locations);
}

boost::asio::awaitable<Account> ApiClient::account() {
  auto request = get<AccountEnvelope>("/v1/account", true);
  AccountEnvelope reply = co_await std::move(request);
  // A failed write leaves the item as it was; the caller still gets the fresh account.
  auto storing = keychain_.set(toBytes(json::encode(reply.account)), Keychain::Key::account);
  co_await std::move(storing);
  co_return std::move(reply.account);
}

boost::asio::awaitable<Account> ApiClient::setDnsBlocking(bool on) {
  auto body = apiops::encodeBody({{"dns_blocking", JSONValue(on)}});
  auto request = send<AccountEnvelope>("POST", "/v1/account/preferences", std::move(body), true);
  AccountEnvelope reply = co_await std::move(request);
  co_return std::move(reply.account);
}

boost::asio::awaitable<void> ApiClient::deleteAccount() {
  auto request = send<EmptyReply>("DELETE", "/v1/account", std::nullopt, true);
  co_await std::move(request);
  co_await clearSession();
  // The next call that needs a proof makes a fresh key; whether the deletion worked is not checked.
  auto resetting = offload(env_.blocking, [keychain = keychain_.keychain()]() mutable {
    try {
      RequestProof::reset(keychain);
    } catch (const std::exception&) {
    }
  });
  co_await std::move(resetting);
}

}  // namespace wren
