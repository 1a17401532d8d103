#pragma once
// The seam between the keychain and the places that keep its items: one named byte string per item
// name, under the service the store was opened for.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

/// Receives one line per failure a store reports (never an item's value). The default writes it
/// to stderr.
using SecretStoreReport = std::function<void(std::string_view message)>;

/// Writes the line to stderr; the report every store uses unless given another.
void reportToStderr(std::string_view message);

class SecretStore {
 public:
  /// What a read found. `failed` (the back end could not answer) is kept apart from `missing`, so
  /// that a read-modify-write never rebuilds a record from nothing because a read failed.
  struct Read {
    enum class Status { found, missing, failed };
    Status status = Status::missing;
    std::optional<Bytes> value;
  };

  virtual ~SecretStore() = default;

  /// All operations are synchronous, may be called from any thread, and are bounded in time by
  /// the back end (see each implementation).
  virtual Read read(std::string_view name) = 0;
  /// Creates or replaces the item. False (and a report) when it failed; the old value then stays.
  virtual bool write(std::string_view name, ByteView bytes) = 0;
  /// Deletes the items named; true when none of them is left (absent ones count as deleted).
  virtual bool remove(std::span<const std::string_view> names) = 0;
  /// Deletes every item this store holds for its service, whatever its name.
  virtual bool eraseAll() = 0;
};

}  // namespace wren
