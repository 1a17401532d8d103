#pragma once
// The shape the port, relay and TCP-road memories share: key -> {value, "at": Unix seconds}, read
// back while younger than a lifetime.

#include <optional>
#include <string>
#include <string_view>

#include "core/tunnel/KeychainRecord_p.h"
#include "core/tunnel/RoadMemory.h"

namespace wren::entrymemory {

/// `Entry` has a value member and `double at`; `valueOf` reaches the value.
template <class Entry, auto valueOf>
struct Memory {
  using Item = std::map<std::string, Entry>;
  using Value = std::remove_cvref_t<decltype(std::declval<Entry>().*valueOf)>;
  Keychain::Key itemKey;

  /// The value while now - at < lifetime (an entry dated later than now counts as fresh).
  std::optional<Value> lookup(std::string_view network, std::string_view host, const Keychain& keychain,
                              double now, double lifetime) const {
    auto item = keychainrecord::load<Item>(keychain, itemKey);
    if (!item) return std::nullopt;
    auto it = item->find(RoadMemory::key(network, host));
    if (it == item->end() || !(now - it->second.at < lifetime)) return std::nullopt;
    return it->second.*valueOf;
  }

  void remember(Value value, std::string_view network, std::string_view host, Keychain& keychain,
                double now) const {
    keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
      Entry e{};
      e.*valueOf = std::move(value);
      e.at = now;
      item[RoadMemory::key(network, host)] = std::move(e);
      return true;
    });
  }

  /// Removes the entry; with `alwaysWrite` the item is rewritten even when there was none.
  void forget(std::string_view network, std::string_view host, Keychain& keychain, bool alwaysWrite) const {
    keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
      return item.erase(RoadMemory::key(network, host)) > 0 || alwaysWrite;
    });
  }
};

}  // namespace wren::entrymemory
