// Stand-ins for two members whose own definitions come with the road-order memory and the edge-host
// list. They are weak, so those definitions replace them at link time without a change here; this
// file goes once both have landed.

#include "core/api/ApiClient.h"

#include "platform/settings/SettingsStore.h"

#include <algorithm>

namespace wren {

[[gnu::weak]] void ApiClient::rememberApiOrder(const std::optional<std::vector<std::string>>& order) {
  if (!order) return;
  static const std::vector<std::string> known{"cf", "relay", "edge", "list"};
  std::vector<std::string> kept;
  for (const auto& kind : *order) {
    if (std::find(known.begin(), known.end(), kind) == known.end()) continue;
    if (std::find(kept.begin(), kept.end(), kind) != kept.end()) continue;
    kept.push_back(kind);
  }
  if (kept.empty()) return;
  std::string text;
  for (const auto& kind : kept) {
    if (!text.empty()) text += ',';
    text += kind;
  }
  defaults_.set("wren.apiOrder", std::move(text));
}

[[gnu::weak]] boost::asio::awaitable<void> ApiClient::refreshEdgesIfDue(bool, WallTime) { co_return; }

}  // namespace wren
