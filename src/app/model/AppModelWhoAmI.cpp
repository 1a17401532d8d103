// Who-am-I: the public address the service sees, shown from the per-exit cache at once and then
// asked anew; a newer refresh supersedes an older one.

#include "app/model/AppModel.h"

#include <cctype>

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/store/NetworkCountry.h"
#include "platform/async/Aborted.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

// One entry serves all direct connections and one each server: with server "a1" selected the key
// is "loc:a1" while the tunnel is on and "direct" otherwise.
std::string AppModel::whoamiCacheKey() const {
  if (!tunnel_.state().isOn()) return "direct";
  return "loc:" + selectedServerId_.value_or("");
}

void AppModel::rememberWhoAmI(const std::string& ip) {
  auto cache = defaults_.getDictionary(keys::whoamiCache).value_or(SettingsStore::Dictionary{});
  cache[whoamiCacheKey()] = ip;
  defaults_.set(keys::whoamiCache, std::move(cache));
}

boost::asio::awaitable<void> AppModel::refreshWhoAmI(bool fresh) {
  auto self = shared_from_this();
  std::uint64_t generation = ++whoamiGeneration_;
  // Taken before the cached value replaces it, as the comparison below needs the address shown
  // before this refresh.
  auto previous = whoami_;
  std::optional<WhoAmI> shown;
  if (auto cache = defaults_.getDictionary(keys::whoamiCache)) {
    if (auto it = cache->find(whoamiCacheKey()); it != cache->end()) shown = WhoAmI{it->second, "", ""};
  }
  // Without a cache entry this clears the address, so the former exit's address isn't shown for
  // the new one.
  setWhoami(std::move(shown));

  std::optional<WhoAmI> accepted;
  for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
    try {
      // The waits are indexed by attempt, so `whoamiWaits` needs at least three entries.
      co_await clock_.sleep(timing_.whoamiWaits[attempt]);
    } catch (const boost::system::system_error&) {
      // An interrupted wait goes on as if it had ended.
    }
    if (whoamiGeneration_ != generation) co_return;
    WhoAmI answer;
    try {
      // Retries always ask for a fresh answer, whatever the caller passed.
      answer = co_await api_.whoami(fresh || attempt > 0);
    } catch (...) {
      if (isOperationAborted(std::current_exception())) throw;
      continue;
    }
    if (whoamiGeneration_ != generation) co_return;
    // After a tunnel change the service may still see the old exit for a moment.
    if (fresh && previous && answer.ip == previous->ip && attempt < 2) continue;
    accepted = std::move(answer);
  }
  if (!accepted) co_return;
  setWhoami(accepted);
  const auto& state = tunnel_.state();
  bool outside = !state.isOn() && !state.isBusy();
  if (outside && accepted->country.size() == 2) {
    std::optional<std::string> country;
    // With another VPN on, the country seen is not that of the network itself, so the home country
    // stays as it is and the remembered one is forgotten.
    if (!otherVpnOn_) {
      std::string upper = accepted->country;
      for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      setHomeCountry(upper);
      country = accepted->country;
    }
    auto storing = modeldetail::keychainWork(env_.blocking, [k = keychain_, country, at = now()]() mutable {
      if (country) {
        NetworkCountry::remember(country, k, at);
      } else {
        NetworkCountry::forget(k);
      }
    });
    co_await std::move(storing);
    // A newer refresh may have begun during the write; this one must then not go on to the cache.
    if (whoamiGeneration_ != generation) co_return;
    co_await readLocalCountry();
    if (whoamiGeneration_ != generation) co_return;
  }
  // A hidden exit's address is not cached; one seen outside the tunnel is.
  if (!exitHidden_ || outside) rememberWhoAmI(accepted->ip);
}

}  // namespace wren
