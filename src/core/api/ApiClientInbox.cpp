// The last road: the request sealed to the service and carried through public Nostr relays. Slow
// (a proof of work, then a wait for the service's signed answer), so it is tried only when every
// other road failed, only for the few calls the service answers there, and not again for a while
// after it failed.

#include "core/api/ApiClient.h"

#include "core/api/ApiEdgeState.h"
#include "core/nostr/WebSocketRelays.h"
#include "platform/deploy/Deployment.h"

#include <boost/url/parse.hpp>

#include <algorithm>

namespace wren {

namespace {

std::optional<std::string> hostOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  return std::string(parsed->encoded_host());
}

// The reply as if the API host had sent it: the relay that carried it is nobody's business above.
std::optional<RoadReply> replyOf(NostrInbox::Answer answer, const std::string& path) {
  if (answer.status < 100 || answer.status > 999) return std::nullopt;
  std::string base = Deployment::compiled().apiBaseUrl;
  while (base.ends_with('/')) base.pop_back();
  std::string url = base + path;
  if (!boost::urls::parse_uri(url)) return std::nullopt;
  RoadReply reply;
  reply.status = static_cast<int>(answer.status);
  reply.body = std::move(answer.body);
  reply.headers["content-type"] = "application/json";
  reply.url = std::move(url);
  return reply;
}

}  // namespace

boost::asio::awaitable<std::optional<RoadReply>> ApiClient::throughInbox(std::string method, std::string path,
                                                                         std::optional<Bytes> body, bool authenticated,
                                                                         std::optional<std::string> bearer) {
  const auto& deployment = Deployment::compiled();
  // The service answers the inbox for its own host only; a client pointed elsewhere keeps away.
  const auto host = hostOf(config_.baseURL);
  if (!host || host != hostOf(deployment.apiBaseUrl)) co_return std::nullopt;
  if (!NostrInbox::allowedFor(method, path)) co_return std::nullopt;
  if (std::none_of(backupMirrors_.begin(), backupMirrors_.end(),
                   [](const std::string& m) { return m.starts_with("nostr:"); })) {
    co_return std::nullopt;
  }
  if (notes_.inboxMissedAt) {
    const auto since = env_.clock.wallNow() - *notes_.inboxMissedAt;
    if (since >= Clock::Duration::zero() && since < timing_.inboxMissWindow) co_return std::nullopt;
  }

  auto building = requestHeaders(method, path, body, authenticated, bearer);
  RoadHeaders headers = co_await std::move(building);

  auto edges = co_await edgeState();
  std::optional<Bytes> groupKey;
  if (edges.note && edges.note->valid()) groupKey = base64::decode(edges.note->k);
  auto boards = co_await signedBoards(env_.clock.wallNow());
  auto hosts = BackupEndpoints::mergeBoards(boards.inbox, deployment.inboxRelays);

  std::shared_ptr<NostrExchange::Relays> relays = inboxRelays_;
  if (!relays) relays = std::make_shared<WebSocketRelays>(env_.random, deployment);
  NostrInbox::Request request{method, path, std::move(headers), std::move(body)};
  std::optional<NostrInbox::Answer> answer;
  try {
    // Without a group key the exchange seals under the public seed.
    auto exchanging = NostrExchange::exchange(env_.clock, *relays, inboxBest_, std::move(request), std::move(groupKey),
                                              std::move(hosts), timing_.inboxWait,
                                              inboxOptions_.value_or(NostrExchange::Options{}));
    answer = co_await std::move(exchanging);
  } catch (const std::exception&) {
    answer.reset();
  }
  if (!answer) {
    notes_.inboxMissedAt = env_.clock.wallNow();
    co_return std::nullopt;
  }
  auto reply = replyOf(std::move(*answer), path);
  if (!reply) co_return std::nullopt;
  notes_.inboxMissedAt.reset();
  notes_.lastUse = env_.clock.wallNow();
  co_return reply;
}

}  // namespace wren
