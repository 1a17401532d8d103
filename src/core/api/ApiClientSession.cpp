// The signed-in session: three keychain items and no copy in memory, so every reader sees the latest
// write at once.

#include "core/api/ApiClient.h"

#include <array>

namespace wren {

namespace {

using Key = Keychain::Key;

constexpr std::array<Key::Value, 3> sessionItems{Key::accessToken, Key::refreshToken, Key::account};

}  // namespace

boost::asio::awaitable<bool> ApiClient::isSignedIn() {
  auto token = co_await keychain_.string(Key::accessToken);
  co_return token.has_value();
}

boost::asio::awaitable<std::optional<Account>> ApiClient::cachedAccount() {
  auto text = co_await keychain_.string(Key::account);
  if (!text) co_return std::nullopt;
  try {
    co_return json::decode<Account>(*text);
  } catch (const json::Error&) {
    co_return std::nullopt;
  }
}

boost::asio::awaitable<void> ApiClient::store(const SessionResponse& session) {
  std::optional<Bytes> account;
  try {
    account = toBytes(json::encode(session.account));
  } catch (const json::Error&) {
    // An account that cannot be written leaves no stale account behind.
  }
  std::array<std::optional<Bytes>, 3> fresh{toBytes(session.accessToken), toBytes(session.refreshToken),
                                            std::move(account)};
  // A sign-in stored in part would leave the tokens of one account beside the record of another, or a
  // token without its refresh: what was there is put back when any write fails, and the caller hears
  // of it.
  std::array<std::optional<Bytes>, 3> before;
  for (std::size_t i = 0; i < sessionItems.size(); ++i) before[i] = co_await keychain_.data(sessionItems[i]);
  bool failed = false;
  for (std::size_t i = 0; i < sessionItems.size(); ++i) {
    auto write = keychain_.set(fresh[i], sessionItems[i]);
    bool ok = co_await std::move(write);
    if (!ok) failed = true;
  }
  if (!failed) co_return;
  for (std::size_t i = 0; i < sessionItems.size(); ++i) {
    auto restore = keychain_.set(before[i], sessionItems[i]);
    co_await std::move(restore);
  }
  throw ApiError(0, "keychain", "Could not save your sign-in on this computer. Please try again.");
}

boost::asio::awaitable<void> ApiClient::clearSession() {
  if (config_.isExtension) co_return;
  for (auto item : sessionItems) co_await keychain_.remove(item);
}

}  // namespace wren
