#pragma once
// Where the road-report ledger's bytes live: a pair of functions (and, where the place offers one, a
// read-modify-write held against other processes), so the recorder neither knows nor cares whether
// the bytes sit in the keychain, in a settings file or in memory.

#include <functional>
#include <optional>
#include <string>

#include "core/store/Keychain.h"
#include "platform/bytes/Bytes.h"

namespace wren {

/// Every function may be called from any thread. The recorder calls them under its own lock and
/// never calls more than one at a time for one store.
struct RoadStore {
  /// Receives the stored bytes (nothing when there are none) and returns the bytes to store, or
  /// nothing to leave the store as it is.
  using Change = std::function<std::optional<Bytes>(const std::optional<Bytes>& current)>;

  /// The stored bytes; nothing when there are none or they cannot be read.
  std::function<std::optional<Bytes>()> load;
  /// Replaces the stored bytes; failures are not reported to the caller.
  std::function<void(const Bytes&)> save;
  /// When set, the recorder changes the ledger through this instead of `load` then `save`: one
  /// read-modify-write that another process sharing the store cannot interleave with. When the
  /// current bytes cannot be read (which is not the same as there being none), `fn` is not called.
  std::function<void(const Change& fn)> modify;

  /// The keychain item "road_ledger_json", shared with the tunnel provider: `modify` holds the
  /// keychain's inter-process lock, so the app and the provider recording at once lose no count.
  static RoadStore keychain(Keychain keychain);
  /// `key` in the settings suite `suite` of the deployment's identifier prefix, or in the standard
  /// settings when no suite is given or it cannot be opened; opened afresh on every call, so another
  /// process's writes are seen. Bytes are kept as a data value. Nothing is stored when neither
  /// settings file can be opened.
  static RoadStore userDefaults(const std::optional<std::string>& suite, std::string key);
  /// The same under another identifier prefix.
  static RoadStore userDefaults(std::string prefix, const std::optional<std::string>& suite, std::string key);
  /// Bytes in a box of this process, empty at first; copies of the store share the box.
  static RoadStore memory();
};

}  // namespace wren
