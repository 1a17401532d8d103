// The edge memory as planning and the warm race use it: the usable edge hosts, the (at most two)
// edges one plan may try, and the recording of one edge attempt (the host that worked on this
// network, the host skipped for a while, and an edge report). The service's edge list, its refresh
// and the sending of reports build on these.

#include "core/api/ApiClient.h"

#include "core/api/ApiEdgeState.h"
#include "core/roads/EdgeTunnel.h"
#include "platform/text/Ascii.h"

#include <algorithm>

namespace wren {

boost::asio::awaitable<ApiClient::EdgeState> ApiClient::edgeState() {
  auto stored = co_await keychain_.data(Keychain::Key::edgeState);
  co_return EdgeState::fromItem(stored);
}

boost::asio::awaitable<std::vector<std::string>> ApiClient::edgeHosts() {
  auto state = co_await edgeState();
  std::vector<std::string> out;
  auto take = [&](const std::string& host) {
    if (out.size() >= EdgeTunnel::maxKnown || !EdgeTunnel::allowed(host)) return;
    if (std::find(out.begin(), out.end(), host) == out.end()) out.push_back(host);
  };
  for (const auto& e : state.fetched.edges) take(ascii::lower(e.host));
  // Hosts of the signed list and of the configuration are taken as written: the edge rule refuses one
  // with an upper-case letter.
  for (const auto& host : state.signedHosts) take(host);
  for (const auto& host : config_.edgeHosts) take(host);
  co_return out;
}

boost::asio::awaitable<std::vector<std::string>> ApiClient::pickEdges(WallTime now) {
  if (!ownsSession_ || !config_.edgesEnabled) co_return std::vector<std::string>{};
  auto hosts = co_await edgeHosts();
  auto state = co_await edgeState();
  const auto net = netKey_();
  std::erase_if(hosts, [&](const std::string& host) { return roadMemory_.edgeSkipped(net, host, now); });
  std::optional<std::string> remembered;
  if (auto it = state.worked.find(net); it != state.worked.end()) remembered = it->second;
  co_return EdgeTunnel::order(hosts, remembered, EdgeTunnel::perRequest, env_.random);
}

boost::asio::awaitable<void> ApiClient::edgeResult(std::string host, std::string kind, WallTime now) {
  const auto net = netKey_();
  noteEdgeSkip(net, host, kind, now);
  auto storing = storeEdgeResult(net, std::move(host), std::move(kind));
  co_await std::move(storing);
}

void ApiClient::noteEdgeSkip(const std::string& net, const std::string& host, std::string_view kind, WallTime now) {
  roadMemory_.edgeOutcome(net, host, kind, now);
}

boost::asio::awaitable<void> ApiClient::storeEdgeResult(std::string net, std::string host, std::string kind) {
  auto reportId = [](const EdgeState& state, const std::string& host) {
    for (const auto& e : state.fetched.edges) {
      if (e.host == host) return e.id.value_or(host);
    }
    return host;
  };
  if (kind == "http_429") {
    auto state = co_await edgeState();
    queueEdgeReport({reportId(state, host), false, kind});
    co_return;
  }
  const bool ok = kind == "ok";
  // One read-change-write of the item. The change runs on the pool and may outlive a cancelled
  // caller, so it holds copies and a shared box for the report's id.
  auto id = std::make_shared<std::string>(host);
  Keychain::Change change = [net, host, ok, id, reportId](std::optional<Bytes> stored) -> std::optional<Bytes> {
    auto state = EdgeState::fromItem(stored);
    if (ok) {
      state.worked[net] = host;
    } else if (auto it = state.worked.find(net); it != state.worked.end() && it->second == host) {
      state.worked.erase(it);
    }
    *id = reportId(state, host);
    return state.item();
  };
  auto written = keychain_.modify(Keychain::Key::edgeState, std::move(change));
  co_await std::move(written);
  queueEdgeReport({*id, ok, std::move(kind)});
}

}  // namespace wren
