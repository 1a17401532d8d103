/*
 * Keeps the tunnel's plan, a cache of plans per server, and several small records, each in its own
 * keychain item. Most functions are thin calls into keychainrecord, with key tables giving the
 * JSON shape of the hop and the outcome. The plan cache is the involved part: its map is valid
 * only for the build named in a separate stamp item. Lookups and edits compare that stamp first,
 * while cache is the one function that writes it, so a new build starts with an empty cache.
 */
#include "core/tunnel/SharedStore.h"

#include <map>

#include "core/store/Keychain.h"
#include "core/tunnel/KeychainRecord_p.h"
#include "platform/deploy/AppInfo.h"

namespace wren {

// The outcome's kind travels as its raw text; any other text fails the record.
template <>
struct json::Codec<SharedStore::Outcome::Kind> {
  // Lets the outcome's key table treat the kind like any other field. An error thrown here makes
  // the whole outcome unreadable, and loadOutcome then returns nothing.
  static SharedStore::Outcome::Kind read(const Value& v, const ReadOptions&) {
    if (!v.is_string()) mismatch("a string", v);
    auto kind = SharedStore::Outcome::kindFromRawValue(v.get_ref<const std::string&>());
    if (!kind) throw Error("unknown kind");
    return *kind;
  }
  static void write(SharedStore::Outcome::Kind kind, Ordered& out) {
    out = std::string(SharedStore::Outcome::rawValue(kind));
  }
};

namespace SharedStore {
namespace {

using Key = Keychain::Key;
using Cache = std::map<std::string, TunnelPlan>;
constexpr Key planKey = Key::profile;

// The single source for both directions of the mapping. These texts are stored, so renaming one
// makes records already saved under the old text fail to load.
constexpr std::pair<Outcome::Kind, std::string_view> kindNames[] = {
    {Outcome::Kind::cutSpent, "cut_spent"},       {Outcome::Kind::cutPlan, "cut_plan"},
    {Outcome::Kind::cutRemoved, "cut_removed"},   {Outcome::Kind::failedUnreachable, "failed_unreachable"},
    {Outcome::Kind::failedOther, "failed_other"},
};

const auto lastHopKeys = json::table(              //
    json::required("hop", &LastHop::hop),          //
    json::required("network", &LastHop::network),  //
    json::required("at", &LastHop::at),            //
    json::optional("serverId", &LastHop::serverId));

const auto outcomeKeys = json::table(                //
    json::required("kind", &Outcome::kind),          //
    json::required("message", &Outcome::message),    //
    json::required("serverId", &Outcome::serverId),  //
    json::required("at", &Outcome::at));

// A missing stamp reads as empty text, which differs from any named build, so a cache without a
// stamp is not used under one.
std::string stamp(const Keychain& keychain) {
  return keychain.string(Key::planCacheBuild).value_or("");
}

template <class R>
std::optional<R> fetch(Key key, const Keychain& keychain) {
  return keychainrecord::load<R>(keychain, key);
}

}  // namespace

std::string_view Outcome::rawValue(Kind kind) {
  for (const auto& [k, name] : kindNames) {
    if (k == kind) return name;
  }
  return "failed_other";
}

std::optional<Outcome::Kind> Outcome::kindFromRawValue(std::string_view text) {
  for (const auto& [k, name] : kindNames) {
    if (name == text) return k;
  }
  return std::nullopt;
}

LastHop LastHop::read(const json::Value& v) {
  return lastHopKeys.read(v);
}
void LastHop::write(json::Ordered& out) const {
  lastHopKeys.write(*this, out);
}
Outcome Outcome::read(const json::Value& v) {
  return outcomeKeys.read(v);
}
void Outcome::write(json::Ordered& out) const {
  outcomeKeys.write(*this, out);
}

std::string appBuild() {
  return AppInfo::current().text(AppInfo::buildKey).value_or("");
}

void save(const TunnelPlan& plan, Keychain& keychain) {
  keychainrecord::store(plan, planKey, keychain);
}
// Stores the bytes as given without decoding them. Bad JSON is not noticed here but shows up
// later, when loadPlan returns nothing.
void saveJson(const Bytes& json, Keychain& keychain) {
  keychain.set(json, planKey);
}
std::optional<TunnelPlan> loadPlan(const Keychain& keychain) {
  return fetch<TunnelPlan>(planKey, keychain);
}
void clearPlan(Keychain& keychain) {
  keychain.remove(planKey);
}

std::optional<TunnelPlan> cachedPlan(std::string_view serverId, Keychain& keychain, std::string_view build) {
  // The builds are compared for equality, not order, so going back to an older build drops the
  // cache too. This lookup can therefore delete, which is why it takes a writable keychain. The
  // stamp keeps its old text until cache next runs.
  if (stamp(keychain) != build) {
    keychain.remove(Key::planCache);
    return std::nullopt;
  }
  auto cache = fetch<Cache>(Key::planCache, keychain).value_or(Cache{});
  auto it = cache.find(std::string(serverId));
  if (it == cache.end()) return std::nullopt;
  return it->second;
}

void cache(const TunnelPlan& plan, std::string_view serverId, Keychain& keychain, std::string_view build) {
  // The stamp is read and written under the cache's lock (it is reentrant), so a provider writing
  // under another build cannot slip between them.
  keychainrecord::modify<Cache>(keychain, Key::planCache, [&](Cache& cache) {
    // Entries of another build must go before the new stamp is written, or they would pass as this
    // build's. With stamp "41" and build "42", a cache of three plans ends up holding only the new
    // one.
    if (stamp(keychain) != build) cache.clear();
    // Replaces an earlier plan for the same server, so there is at most one per server.
    cache.insert_or_assign(std::string(serverId), plan);
    keychain.set(std::optional<std::string>(std::string(build)), Key::planCacheBuild);
    return true;
  });
}

bool changeCachedPlan(std::string_view serverId, const std::function<void(TunnelPlan&)>& change, Keychain& keychain,
                      std::string_view build) {
  bool changed = false;
  // Works on the raw bytes instead of keychainrecord::modify, because each early exit must be able
  // to hand back the item exactly as it was.
  keychain.modify(Key::planCache, [&](std::optional<Bytes> current) -> std::optional<Bytes> {
    // Returning nothing deletes the item: plans from another build are dropped, not edited, and
    // the caller gets false.
    if (stamp(keychain) != build) return std::nullopt;
    auto cache = keychainrecord::decode<Cache>(current);
    if (!cache) return current;
    auto it = cache->find(std::string(serverId));
    if (it == cache->end()) return current;
    // Runs while the store's lock is held, and on a decoded copy, so its edits reach the keychain
    // only if the encoding below succeeds.
    change(it->second);
    auto bytes = keychainrecord::encode(*cache);
    // A plan that cannot be encoded leaves the cache as it was rather than deleting every entry.
    if (!bytes) return current;
    // Set only once the new bytes exist. False can thus mean another build, no readable cache, no
    // such server, or a plan that would not encode; in the last case `change` has already been
    // called.
    changed = true;
    return bytes;
  });
  return changed;
}

void forgetCachedPlan(std::string_view serverId, Keychain& keychain) {
  keychainrecord::modify<Cache>(keychain, Key::planCache, [&](Cache& cache) {
    cache.erase(std::string(serverId));
    // Writes back even when nothing was erased, so a missing or undecodable item becomes an empty
    // map. The build stamp is neither checked nor changed.
    return true;
  });
}

void forgetOtherCachedPlans(std::string_view serverId, Keychain& keychain) {
  keychainrecord::modify<Cache>(keychain, Key::planCache, [&](Cache& cache) {
    // Leaves one plan at most, and none if this server was not cached.
    std::erase_if(cache, [&](const auto& entry) { return entry.first != serverId; });
    return true;
  });
}

void forgetCachedPlansWithKey(std::string_view privateKey, Keychain& keychain) {
  keychainrecord::modify<Cache>(keychain, Key::planCache, [&](Cache& cache) {
    // Matches on the plan's content, not on the server, so several entries sharing the key go
    // together. The count makes the result true only when something was erased, which spares a
    // needless write.
    return std::erase_if(cache, [&](const auto& entry) { return entry.second.privateKey == privateKey; }) > 0;
  });
}

// The build stamp stays behind; later lookups under the same build simply find no cache. These are
// two separate removals, so a reader in between can still load the current plan.
void clearAllPlans(Keychain& keychain) {
  keychain.remove(Key::planCache);
  keychain.remove(planKey);
}

void save(const LastHop& lastHop, Keychain& keychain) {
  keychainrecord::store(lastHop, Key::lastHop, keychain);
}
std::optional<LastHop> loadLastHop(const Keychain& keychain) {
  return fetch<LastHop>(Key::lastHop, keychain);
}
void clearLastHop(Keychain& keychain) {
  keychain.remove(Key::lastHop);
}

// There is one slot, so a new outcome overwrites the previous one and no history is kept.
void save(const Outcome& outcome, Keychain& keychain) {
  keychainrecord::store(outcome, Key::lastOutcome, keychain);
}
std::optional<Outcome> loadOutcome(const Keychain& keychain) {
  return fetch<Outcome>(Key::lastOutcome, keychain);
}
void clearOutcome(Keychain& keychain) {
  keychain.remove(Key::lastOutcome);
}

void save(const SkipUpdate& skip, Keychain& keychain) {
  keychainrecord::store(skip, Key::skipVPN, keychain);
}
std::optional<SkipUpdate> loadSkip(const Keychain& keychain) {
  return fetch<SkipUpdate>(Key::skipVPN, keychain);
}

// Mind the keys: this list goes under `localRoutes`, while `localSites` holds the LocalSitesUpdate
// saved below. Swapping them would make each loader decode the other's JSON.
void save(const LocalSites::List& localList, Keychain& keychain) {
  keychainrecord::store(localList, Key::localRoutes, keychain);
}
std::optional<LocalSites::List> loadLocalList(const Keychain& keychain) {
  return fetch<LocalSites::List>(Key::localRoutes, keychain);
}

void save(const LocalSitesUpdate& localSites, Keychain& keychain) {
  keychainrecord::store(localSites, Key::localSites, keychain);
}
std::optional<LocalSitesUpdate> loadLocalSites(const Keychain& keychain) {
  return fetch<LocalSitesUpdate>(Key::localSites, keychain);
}

}  // namespace SharedStore
}  // namespace wren
