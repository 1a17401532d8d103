// The service's edge list: when it is due, its refresh (start bundle first) with the health check of
// its probe hosts, and the batched edge reports. The memory lives only in the keychain item; every
// change is one read-modify-write there, so two coroutines of the client that interleave at an await
// never lose each other's change.

#include "core/api/ApiClientSend_p.h"
#include "core/api/ApiEdgeState.h"
#include "core/roads/EdgeTunnel.h"
#include "platform/text/Ascii.h"
#include "platform/http/UrlError.h"
#include "platform/http/UrlSession.h"

#include <algorithm>
#include <chrono>

namespace wren {
namespace {

using Key = Keychain::Key;
using State = ApiClient::EdgeState;

constexpr std::size_t probeHostsKept = 2;
constexpr std::size_t reportQueueLimit = 50;
constexpr std::size_t reportBatch = 10;
constexpr std::int64_t shortTtl = 600;
constexpr std::int64_t defaultTtl = 86400;
constexpr std::int64_t longestTtl = 604800;
constexpr std::int64_t quietAfterRefusal = 21600;
constexpr auto healthRequestTimeout = std::chrono::seconds(5);
constexpr auto healthResourceTimeout = std::chrono::seconds(10);

std::int64_t wholeUnixSeconds(ApiClient::WallTime t) {
  // duration_cast truncates toward zero, as whole Unix seconds are cut.
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}


/// The answer's entries lower-cased (ids kept), then only those the edge rule allows, in order.
std::vector<ApiClient::EdgeEntry> usableEntries(const std::optional<std::vector<ApiClient::EdgeEntry>>& entries) {
  std::vector<ApiClient::EdgeEntry> out;
  if (!entries) return out;
  for (auto entry : *entries) {
    entry.host = ascii::lower(entry.host);
    if (EdgeTunnel::allowed(entry.host)) out.push_back(std::move(entry));
  }
  return out;
}

/// The kind of a failed health check.
std::string healthFailureKind(const std::exception& error) {
  if (const auto* url = dynamic_cast<const http::UrlError*>(&error)) {
    if (url->code() == http::UrlError::Code::timedOut) return "timeout";
    if (url->code() == http::UrlError::Code::secureConnectionFailed || url->isCertificateFailure()) return "tls";
  }
  return "refused";
}

}  // namespace

boost::asio::awaitable<bool> ApiClient::edgesDue(WallTime now) {
  auto state = co_await edgeState();
  const std::int64_t s = wholeUnixSeconds(now);
  if (state.refusedAt) {
    const std::int64_t since = s - *state.refusedAt;
    if (since >= 0 && since < quietAfterRefusal) co_return false;
  }
  const auto& fetched = state.fetched;
  if (fetched.at == 0) co_return true;
  const std::int64_t age = s - fetched.at;
  const std::int64_t lifetime = fetched.ttl < shortTtl ? defaultTtl : std::min(fetched.ttl, longestTtl);
  if (age < 0 || age >= lifetime) co_return true;
  // Still valid: due early only when it is old enough and none of its hosts is offered here.
  if (fetched.edges.empty() || age < quietAfterRefusal) co_return false;
  auto net = netKey();
  for (const auto& entry : fetched.edges) {
    if (!roadMemory_.edgeSkipped(net, entry.host, now)) co_return false;
  }
  co_return true;
}

boost::asio::awaitable<void> ApiClient::refreshEdgesIfDue(bool force, WallTime now) {
  if (!ownsSession_ || !config_.edgesEnabled) co_return;
  auto token = co_await keychain_.string(Key::accessToken);
  if (!token) co_return;
  if (!force) {
    bool due = co_await edgesDue(now);
    if (!due) co_return;
  }

  EdgesAnswer answer;
  answer.edges.emplace();
  answer.probe.emplace();
  answer.ttl = quietAfterRefusal;
  bool answered = false;
  auto part = co_await fromStart("/v1/edges");
  if (part) {
    try {
      answer = json::decode<EdgesAnswer>(*part);
      answered = true;
    } catch (const json::Error&) {
      // An unreadable part: the network answers instead.
    }
  }
  if (!answered) {
    bool refused = false;
    try {
      auto request = send<EdgesAnswer>("GET", "/v1/edges", std::nullopt, true);
      answer = co_await std::move(request);
    } catch (const ApiError& error) {
      if (error.code == "network") co_return;
      // "Not found" keeps the fallback: no service edges for six hours.
      if (error.status != 404 && error.code != "not_found") refused = true;
    } catch (const std::exception&) {
      // Not a service answer: the fallback list.
    }
    if (refused) {
      auto mark = keychain_.modify(Key::edgeState, [now](std::optional<Bytes> current) -> std::optional<Bytes> {
        auto state = State::fromItem(current);
        state.refusedAt = wholeUnixSeconds(now);
        return state.item();
      });
      co_await std::move(mark);
      co_return;
    }
  }

  auto merge = keychain_.modify(Key::edgeState, [answer, now](std::optional<Bytes> current) -> std::optional<Bytes> {
    auto state = State::fromItem(current);
    state.fetched.edges = usableEntries(answer.edges);
    auto probe = usableEntries(answer.probe);
    if (probe.size() > probeHostsKept) probe.resize(probeHostsKept);
    state.fetched.probe = std::move(probe);
    state.fetched.ttl = answer.ttl.value_or(defaultTtl);
    state.fetched.at = wholeUnixSeconds(now);
    state.refusedAt.reset();
    // A list without a valid key drops the stored one.
    state.note = answer.note && answer.note->valid() ? answer.note : std::nullopt;
    return state.item();
  });
  co_await std::move(merge);

  auto stored = co_await edgeState();
  for (const auto& entry : stored.fetched.probe) {
    auto check = checkEdgeHealth(entry.host);
    auto kind = co_await std::move(check);
    queueEdgeReport({entry.id.value_or(entry.host), kind == "ok", kind});
  }
  co_await sendEdgeReports(now);
}

boost::asio::awaitable<std::string> ApiClient::checkEdgeHealth(std::string host) {
  if (edgeHealth_) {
    auto scripted = edgeHealth_(std::move(host));
    co_return co_await std::move(scripted);
  }
  // The platform's own trust judges the host: no pinning, no API headers.
  http::SessionConfig c;
  c.requestTimeout = healthRequestTimeout;
  c.resourceTimeout = healthResourceTimeout;
  c.resolver = &env_.resolver;
  auto session = std::make_shared<http::UrlSession>(std::move(c));
  http::Request request;
  request.url = "https://" + host + "/health";
  std::string kind;
  try {
    auto exchange = session->data(std::move(request));
    auto response = co_await std::move(exchange);
    kind = response.status == 200 ? "ok" : "http_other";
  } catch (const std::exception& error) {
    kind = healthFailureKind(error);
  }
  co_return kind;
}

void ApiClient::queueEdgeReport(EdgeReport report) {
  if (notes_.pendingEdgeReports.size() >= reportQueueLimit) {
    notes_.pendingEdgeReports.erase(notes_.pendingEdgeReports.begin());
  }
  notes_.pendingEdgeReports.push_back(std::move(report));
}

boost::asio::awaitable<void> ApiClient::sendEdgeReports(WallTime now) {
  if (reportingEdges_ || notes_.pendingEdgeReports.empty()) co_return;
  if (!(now - notes_.lastEdgeReport >= EdgeTunnel::reportEvery || now < notes_.lastEdgeReport)) co_return;
  // One batch of the oldest ten; the rest of the queue is dropped, not kept for later.
  std::vector<EdgeReport> batch(notes_.pendingEdgeReports.begin(),
                                notes_.pendingEdgeReports.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(reportBatch, notes_.pendingEdgeReports.size())));
  notes_.pendingEdgeReports.clear();
  notes_.lastEdgeReport = now;
  reportingEdges_ = true;
  auto net = netKey();
  bool networkFailure = false;
  try {
    auto token = co_await keychain_.string(Key::accessToken);
    const bool authenticated = token.has_value();
    auto body = toBytes(edgeReportBody(net, batch));
    auto post = send<EmptyReply>("POST", "/v1/edges/report", std::move(body), authenticated);
    co_await std::move(post);
  } catch (const ApiError& error) {
    networkFailure = error.code == "network";
  } catch (const std::exception&) {
    // Any other failure loses the batch.
  }
  if (networkFailure) {
    for (auto& report : batch) {
      if (notes_.pendingEdgeReports.size() < reportQueueLimit) notes_.pendingEdgeReports.push_back(std::move(report));
    }
    notes_.lastEdgeReport = distantPast;
  }
  reportingEdges_ = false;
}

}  // namespace wren
