#pragma once
// Records the app shares with the packet-tunnel provider through the keychain store: the active
// tunnel plan, the per-server plan cache with the build that wrote it, the last hop the provider
// connected through, the outcome of the tunnel's last stop, and the split-tunnel and local-site
// lists. A save encodes the record as JSON under its fixed item; a record that cannot be encoded
// removes the item instead. A load gives nothing when the item is missing or does not decode.
// Read-modify-writes of the plan cache run under the store's inter-process lock, since the
// provider writes the same item. Calls are synchronous and may block on the store (see Keychain).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/split/LocalSites.h"
#include "core/split/SkipList.h"
#include "core/tunnel/TunnelPlan.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/EpochDate.h"
#include "platform/json/Json.h"

namespace wren {

class Keychain;

namespace SharedStore {

/// The hop the provider last connected through.
struct LastHop {
  TunnelPlan::Hop hop;
  std::string network;
  ReferenceDate at;
  std::optional<std::string> serverId;  ///< key left out when absent

  friend bool operator==(const LastHop&, const LastHop&) = default;
  static LastHop read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// Why the tunnel last stopped.
struct Outcome {
  enum class Kind { cutSpent, cutPlan, cutRemoved, failedUnreachable, failedOther };
  /// "cut_spent", "cut_plan", "cut_removed", "failed_unreachable", "failed_other".
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> kindFromRawValue(std::string_view text);

  Kind kind = Kind::failedOther;
  std::string message;
  std::string serverId;
  ReferenceDate at;

  /// The provider decided the stop itself (one of the cut kinds).
  bool isCut() const { return kind == Kind::cutSpent || kind == Kind::cutPlan || kind == Kind::cutRemoved; }

  friend bool operator==(const Outcome&, const Outcome&) = default;
  static Outcome read(const json::Value& v);  ///< throws json::Error; an unknown kind fails
  void write(json::Ordered& out) const;
};

/// This build's build number (the information file's "CFBundleVersion", else empty): the stamp
/// under which the plan cache is valid.
std::string appBuild();

/// The active plan ("device_profile_json").
void save(const TunnelPlan& plan, Keychain& keychain);
/// Writes `json` unchanged as the active plan, unchecked.
void saveJson(const Bytes& json, Keychain& keychain);
std::optional<TunnelPlan> loadPlan(const Keychain& keychain);
void clearPlan(Keychain& keychain);

/// The cached plan of a server, valid only under the build that wrote the cache: a stamp that
/// differs from `build` deletes the cache ("plan_cache_json") and gives nothing.
std::optional<TunnelPlan> cachedPlan(std::string_view serverId, Keychain& keychain,
                                     std::string_view build = appBuild());
/// Stores the plan as the server's entry (dropping other builds' entries) and stamps the cache.
void cache(const TunnelPlan& plan, std::string_view serverId, Keychain& keychain,
           std::string_view build = appBuild());
/// Changes the server's cached plan in place: the build stamp, the read and the write all happen
/// under one hold of the store's lock, so a writer in another process cannot slip between them. A
/// stamp that differs from `build` deletes the cache; a missing server, a missing or unreadable
/// cache changes nothing. True when the plan was changed and written.
bool changeCachedPlan(std::string_view serverId, const std::function<void(TunnelPlan&)>& change, Keychain& keychain,
                      std::string_view build = appBuild());
/// Removes the server's entry; the cache is always written back.
void forgetCachedPlan(std::string_view serverId, Keychain& keychain);
/// Keeps only the server's entry; the cache is always written back.
void forgetOtherCachedPlans(std::string_view serverId, Keychain& keychain);
/// Drops every cached plan made with `privateKey` (a key that was deleted can never connect); the
/// cache is written back only when something was dropped.
void forgetCachedPlansWithKey(std::string_view privateKey, Keychain& keychain);
/// Deletes the plan cache, then the active plan; the stamp, last hop and outcome stay.
void clearAllPlans(Keychain& keychain);

/// The last hop ("last_hop").
void save(const LastHop& lastHop, Keychain& keychain);
std::optional<LastHop> loadLastHop(const Keychain& keychain);
void clearLastHop(Keychain& keychain);

/// The last outcome ("last_outcome_json").
void save(const Outcome& outcome, Keychain& keychain);
std::optional<Outcome> loadOutcome(const Keychain& keychain);
void clearOutcome(Keychain& keychain);

/// The split-tunnel list ("skip_vpn_json").
void save(const SkipUpdate& skip, Keychain& keychain);
std::optional<SkipUpdate> loadSkip(const Keychain& keychain);

/// The fetched local-routes list ("local_routes_json").
void save(const LocalSites::List& localList, Keychain& keychain);
std::optional<LocalSites::List> loadLocalList(const Keychain& keychain);

/// The local-sites instruction for the provider ("local_sites_json").
void save(const LocalSitesUpdate& localSites, Keychain& keychain);
std::optional<LocalSitesUpdate> loadLocalSites(const Keychain& keychain);

}  // namespace SharedStore
}  // namespace wren
