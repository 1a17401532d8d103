// The start bundle: one GET whose reply carries what the status, locations, account, fleet and
// edge-list GETs would each have returned. Its parts are kept briefly and each answers one GET.

#include "core/api/ApiClientSend_p.h"

#include "core/api/CountryCode.h"
#include "core/store/NetworkCountry.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/Within.h"

namespace wren {

namespace {

// A part answers a GET only this long after the bundle arrived.
constexpr std::chrono::seconds partFreshness{20};
// No new bundle within this long of the last prefetch's start.
constexpr std::chrono::seconds prefetchGap{60};

}  // namespace

boost::asio::awaitable<std::map<std::string, std::string>> ApiClient::startKeys(bool signedIn) {
  std::map<std::string, std::string> keys{{"status", "/v1/status?platform=" + config_.platform},
                                          {"locations", "/v1/locations"}};
  if (!signedIn) co_return keys;
  auto country = co_await networkCountry();
  keys["account"] = "/v1/account";
  keys["fleet"] = country ? "/v1/fleet?cc=" + *country : std::string("/v1/fleet");
  keys["edges"] = "/v1/edges";
  co_return keys;
}

boost::asio::awaitable<std::optional<std::string>> ApiClient::networkCountry() {
  auto now = env_.clock.wallNow();
  auto reading = offload(env_.blocking, [keychain = keychain_.keychain(), now] {
    return NetworkCountry::load(keychain, now);
  });
  auto code = co_await std::move(reading);
  co_return CountryCode::checked(code);
}

boost::asio::awaitable<void> ApiClient::prefetchStart() {
  bool signedIn = co_await isSignedIn();
  std::string query = "?platform=" + config_.platform;
  auto country = co_await networkCountry();
  if (country) query += "&cc=" + *country;
  std::string path = (signedIn ? "/v1/start/me" : "/v1/start") + query;

  std::optional<StartReplyJSON> reply;
  try {
    auto request = send<std::optional<StartReplyJSON>>("GET", std::move(path), std::nullopt, signedIn);
    reply = co_await std::move(request);
  } catch (const std::exception&) {
    // A failed prefetch leaves the parts as they were; each waiting GET goes to the network.
    co_return;
  }
  if (!reply || reply->v != 1) co_return;

  auto now = env_.clock.wallNow();
  auto owner = co_await keychain_.string(Keychain::Key::refreshToken);
  notes_.startOwner = std::move(owner);
  auto keys = co_await startKeys(signedIn);
  for (const auto& [name, partPath] : keys) {
    const StartPartJSON* part = reply->part(name);
    if (!part || part->http != 200 || !part->body) continue;
    try {
      notes_.startParts[partPath] = StartPart{now, part->body->dump()};
    } catch (const json::Error&) {
      // A body that cannot be written again (a number out of range) is not kept.
    }
  }
}

boost::asio::awaitable<std::optional<std::string>> ApiClient::takeStartPart(const std::string& path) {
  auto current = co_await keychain_.string(Keychain::Key::refreshToken);
  // From here to the end nothing suspends, so two GETs of one path never both get its part.
  if (current != notes_.startOwner) {
    notes_.startParts.clear();
    co_return std::nullopt;
  }
  auto it = notes_.startParts.find(path);
  if (it == notes_.startParts.end()) co_return std::nullopt;
  StartPart part = std::move(it->second);
  notes_.startParts.erase(it);
  auto age = env_.clock.wallNow() - part.at;
  if (age < Clock::Duration::zero() || age > partFreshness) co_return std::nullopt;
  co_return std::move(part.body);
}

boost::asio::awaitable<std::optional<std::string>> ApiClient::fromStart(std::string path) {
  if (!ownsSession_) co_return std::nullopt;
  auto taken = co_await takeStartPart(path);
  if (taken) co_return taken;

  bool signedIn = co_await isSignedIn();
  auto keys = co_await startKeys(signedIn);
  bool startKey = false;
  for (const auto& [name, keyPath] : keys) startKey = startKey || keyPath == path;
  if (!startKey) co_return std::nullopt;

  if (startTask_ && !startTask_.done()) {
    // Another GET's prefetch is running: wait for it, but not for long; this waiter alone gives up.
    auto share = startTask_;
    try {
      auto waiting = within(env_.clock, timing_.startJoinLimit, share.wait());
      co_await std::move(waiting);
    } catch (const std::exception&) {
      // Past the limit, or the prefetch was stopped: whatever parts there are answer.
    }
    auto late = co_await takeStartPart(path);
    co_return late;
  }

  auto now = env_.clock.wallNow();
  if (notes_.startAt) {
    auto since = now - *notes_.startAt;
    if (since >= Clock::Duration::zero() && since < prefetchGap) co_return std::nullopt;
  }
  notes_.startAt = now;
  auto task = SharedTask<void>::spawn(strand_, prefetchStart());
  startTask_ = task;
  try {
    co_await task.wait();
  } catch (const std::exception&) {
    // The prefetch was stopped with the client; no part came.
  }
  if (startTask_.done()) startTask_ = {};
  auto result = co_await takeStartPart(path);
  co_return result;
}

}  // namespace wren
