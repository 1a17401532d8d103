// The signed-in session: three keychain items and no copy in memory, so every reader sees the latest
// write at once.

#include "core/api/ApiClient.h"

#include "platform/async/BlockingPool.h"

#include <array>
#include <mutex>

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
  // of it. The whole change is one job under the session lock, so no clear or sign-out lands between
  // its writes, and a caller that gives up meanwhile cannot stop it half-way.
  auto writing = offload(env_.blocking, [k = keychain_.keychain(), lock = sessionWrites_, fresh]() mutable {
    std::lock_guard guard(*lock);
    std::array<std::optional<Bytes>, 3> before;
    for (std::size_t i = 0; i < sessionItems.size(); ++i) before[i] = k.data(sessionItems[i]);
    bool failed = false;
    for (std::size_t i = 0; i < sessionItems.size(); ++i) {
      if (!k.set(fresh[i], sessionItems[i])) failed = true;
    }
    if (!failed) return true;
    for (std::size_t i = 0; i < sessionItems.size(); ++i) k.set(before[i], sessionItems[i]);
    return false;
  });
  const bool stored = co_await std::move(writing);
  if (!stored) throw ApiError(0, "keychain", "Could not save your sign-in on this computer. Please try again.");
}

boost::asio::awaitable<void> ApiClient::clearSession() {
  if (config_.isExtension) co_return;
  auto clearing = offload(env_.blocking, [k = keychain_.keychain(), lock = sessionWrites_]() mutable {
    std::lock_guard guard(*lock);
    for (auto item : sessionItems) k.remove(item);
  });
  co_await std::move(clearing);
}

boost::asio::awaitable<ApiClient::TakenTokens> ApiClient::takeSession() {
  auto taking =
      offload(env_.blocking, [k = keychain_.keychain(), lock = sessionWrites_, keep = config_.isExtension]() mutable {
        std::lock_guard guard(*lock);
        TakenTokens out{k.string(Key::accessToken), k.string(Key::refreshToken)};
        if (!keep) {
          for (auto item : sessionItems) k.remove(item);
        }
        return out;
      });
  co_return co_await std::move(taking);
}

boost::asio::awaitable<ApiClient::RefreshStore> ApiClient::storeRefreshed(std::string sent, std::string access, std::string refresh) {
  auto swapping = offload(env_.blocking, [k = keychain_.keychain(), lock = sessionWrites_, sent = std::move(sent),
                                          access = std::move(access), refresh = std::move(refresh)]() mutable {
    std::lock_guard guard(*lock);
    const auto stored = k.string(Key::refreshToken);
    if (!stored) return RefreshStore::signedOut;
    if (*stored != sent) return RefreshStore::replaced;
    const std::optional<std::string> oldAccess = k.string(Key::accessToken);
    if (!k.set(std::optional<std::string>(access), Key::accessToken)) return RefreshStore::failed;
    if (!k.set(std::optional<std::string>(refresh), Key::refreshToken)) {
      // Never a new access token beside the old refresh token's session: the pair stays as it was.
      k.set(oldAccess, Key::accessToken);
      return RefreshStore::failed;
    }
    return RefreshStore::stored;
  });
  co_return co_await std::move(swapping);
}

}  // namespace wren
