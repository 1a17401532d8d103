#pragma once
// The store of every secret and small record that must survive a restart or be shared with the
// tunnel provider, each under a fixed item name of one service. Its back end is the Secret Service
// when that answers without prompting, otherwise a FileSecretStore; the choice is remembered beside
// the file store so that a later run looks in the same place.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/SecretStore.h"
#include "platform/bytes/Bytes.h"

// Every keychain item: its case in `Keychain::Key` and its item name, in the order of the item
// table. The cases, their count and the name table are all made from this one list.
#define WREN_KEYCHAIN_ITEMS(X)                     \
  X(accessToken, "access_token")                   \
  X(refreshToken, "refresh_token")                 \
  X(account, "account_json")                       \
  X(tunnelPrivateKey, "tunnel_private_key")        \
  X(tunnelPublicKey, "tunnel_public_key")          \
  X(profile, "device_profile_json")                \
  X(lastGoodRelay, "last_good_relay")              \
  X(lastGoodTCPRoad, "last_good_tcp_road")         \
  X(planCacheBuild, "plan_cache_build")            \
  X(networkNeedsDoor, "network_needs_door")        \
  X(portHint, "port_hint")                         \
  X(apiPort, "api_port")                           \
  X(workingPorts, "working_ports")                 \
  X(sessionOn, "session_on")                       \
  X(altFailed, "alt_failed")                       \
  X(lastHop, "last_hop")                           \
  X(planCache, "plan_cache_json")                  \
  X(lastOutcome, "last_outcome_json")              \
  X(lowWarnedFor, "low_data_warned_for")           \
  X(connectKeysOffered, "connect_keys_offered")    \
  X(connectKeysRecord, "connect_keys_record_json") \
  X(fleetCache, "fleet_cache_json")                \
  X(skipVPN, "skip_vpn_json")                      \
  X(backupEndpoints, "backup_endpoints")           \
  X(edgeState, "edge_state_json")                  \
  X(roadLedger, "road_ledger_json")                \
  X(stalledRoads, "stalled_roads_json")            \
  X(rotationState, "rotation_state_json")          \
  X(networkCountry, "network_country_json")        \
  X(localSites, "local_sites_json")                \
  X(localRoutes, "local_routes_json")

namespace wren {

namespace fs {
class ReentrantFileLock;
}
class FileSecretStore;

/// A value type: copies share the back end and its locks. Every operation is synchronous, may be
/// called from any thread, and is bounded in time (a Secret Service call by `Options::bound`).
class Keychain {
 public:
  /// The item names. `Keychain::Key::accessToken` etc.; `rawValue()` is the item name.
  class Key {
   public:
    enum Value : std::uint8_t {
#define WREN_KEYCHAIN_CASE(name, item) name,
      WREN_KEYCHAIN_ITEMS(WREN_KEYCHAIN_CASE)
#undef WREN_KEYCHAIN_CASE
    };
#define WREN_KEYCHAIN_ONE(name, item) +1
    static constexpr std::size_t count = 0 WREN_KEYCHAIN_ITEMS(WREN_KEYCHAIN_ONE);
#undef WREN_KEYCHAIN_ONE

    constexpr Key(Value v) : value_(v) {}  // NOLINT(google-explicit-constructor): cases convert freely
    constexpr operator Value() const { return value_; }

    /// The item name.
    std::string_view rawValue() const;
    /// The case whose item name is `name`; nothing for any other text.
    static std::optional<Key> fromRawValue(std::string_view name);
    /// Every case, in the order of the item table.
    static const std::array<Key, count> allCases;

   private:
    Value value_;
  };

  /// The item that holds the request-proof key (a P-256 private key). It is not one of the
  /// `Key` cases, so `removeAll()` leaves it; `eraseEverythingThisAppCanReach()` removes it.
  static constexpr std::string_view requestProofKeyName = "request_proof_key";

  /// Which back end `open` uses.
  enum class Backend { automatic, secretService, file };

  struct Options {
    /// The service name of every item: the deployment's identifier prefix.
    std::string service;
    /// The file store's directory, also home of the lock file and the back-end marker;
    /// `defaultDirectory(service)` when empty.
    std::filesystem::path directory;
    /// Longest wait for any one Secret Service call, the probe included.
    std::chrono::milliseconds bound{3000};
    /// `automatic` probes on the first run and then keeps to the remembered choice.
    Backend backend = Backend::automatic;
    /// Where failures are reported; stderr when empty.
    SecretStoreReport report;
    /// The first run's question whether the Secret Service answers without prompting; empty: ask
    /// the Secret Service itself (bounded by `bound`). Tests give their own.
    std::function<bool()> probe;
  };

  /// `$XDG_DATA_HOME/<prefix>` (`~/.local/share/<prefix>` when unset or not absolute).
  static std::filesystem::path defaultDirectory(std::string_view prefix);

  /// The store of the app and the provider. On the first run (no marker beside the file store) it
  /// probes the Secret Service (bounded by `bound`, never prompting: the default collection must
  /// exist and be unlocked) and records the outcome; later runs use the recorded back end even if
  /// the keyring is locked or slow then, so stored items never seem lost. An existing file store
  /// without a marker keeps the file back end.
  /// Returns at once: a first run's probe goes on on a thread of its own, and the first operation
  /// that needs the back end (any read or write, `dataProtectionAvailable`, `storageProblem`) waits
  /// for it.
  static Keychain open(Options options);

  /// A store over the given file store (no Secret Service involved).
  Keychain(std::string service, std::shared_ptr<FileSecretStore> file);
  /// A store over any back end; `lock` is the inter-process lock that `modify` holds.
  Keychain(std::string service, std::shared_ptr<SecretStore> store,
           std::shared_ptr<fs::ReentrantFileLock> lock, bool secretService);

  const std::string& service() const { return service_; }
  /// True when the Secret Service is the back end; items then live in the user's keyring rather
  /// than in a private file. Fixed for the life of the store.
  bool dataProtectionAvailable() const { return backing().secretService; }
  /// Why nothing can be kept: the file back end's folder could not be made or was refused (the
  /// folder and the system's reason). Nothing when the back end is usable.
  const std::optional<std::string>& storageProblem() const { return backing().problem; }
  /// Why a change could not be kept now: `storageProblem()`, else the folder of the lock file (and,
  /// for the file back end, of the items) that cannot be written to, named with the system's reason.
  /// Nothing when a change could be kept. Touches no item and takes no lock.
  std::optional<std::string> changeProblem() const;

  /// The item's bytes; nothing when it does not exist or cannot be read.
  std::optional<Bytes> data(Key key) const;
  /// The item as UTF-8 text; nothing when missing or not valid UTF-8.
  std::optional<std::string> string(Key key) const;

  /// Creates or replaces the item; absent bytes delete it. False when the back end failed (the
  /// failure is reported, the old value stays).
  bool set(const std::optional<Bytes>& bytes, Key key);
  bool set(const std::optional<std::string>& text, Key key);
  bool set(std::nullopt_t, Key key) { return remove(key); }
  /// True when the item was deleted or did not exist.
  bool remove(Key key);
  /// Deletes the 31 items in one change; other names stay. False when anything failed.
  bool removeAll();

  /// The change function of `modify`: receives the current value (nothing when missing) and
  /// returns the new one (nothing deletes the item). Returning the value unchanged writes nothing.
  using Change = std::function<std::optional<Bytes>(std::optional<Bytes> current)>;
  /// Read-modify-write under the inter-process lock file that both back ends share, so the app and
  /// the provider never lose each other's change to a shared record. When the current value
  /// cannot be read (the back end failed, which is not the same as missing) `fn` is not called and
  /// the result is false. `fn` runs with the lock held: it must not block on the other process.
  /// An exception from `fn` propagates and nothing is written.
  bool modify(Key key, const Change& fn);

  /// The request-proof key's item (see `requestProofKeyName`).
  std::optional<Bytes> requestProofKey() const;
  bool setRequestProofKey(const std::optional<Bytes>& bytes);
  bool modifyRequestProofKey(const Change& fn);

  /// Deletes every item of this system wherever it lives: all Secret Service items carrying this
  /// service (the request-proof key included), and the whole file store. Never touches anyone
  /// else's items. Bounded by `Options::bound` per Secret Service call.
  void eraseEverythingThisAppCanReach();

 private:
  // The back end and what is known of it, fixed once chosen.
  struct Backing {
    std::shared_ptr<SecretStore> store;
    std::shared_ptr<fs::ReentrantFileLock> lock;
    bool secretService = false;
    std::optional<std::string> problem;
  };
  explicit Keychain(std::string service, std::shared_future<std::shared_ptr<const Backing>> backing);
  static std::shared_future<std::shared_ptr<const Backing>> ready(Backing backing);
  static Backing fileBacking(const std::shared_ptr<FileSecretStore>& file);
  const Backing& backing() const { return *backing_.get(); }

  std::optional<Bytes> dataNamed(std::string_view name) const;
  bool setNamed(std::string_view name, const std::optional<Bytes>& bytes);
  bool modifyNamed(std::string_view name, const Change& fn);

  std::string service_;
  // Ready at once unless a first run's probe is still choosing.
  std::shared_future<std::shared_ptr<const Backing>> backing_;
  SecretStoreReport report_ = reportToStderr;
  // What the erase sweeps besides the back end in use (set by `open`).
  std::shared_ptr<const Options> origin_;
};

}  // namespace wren
