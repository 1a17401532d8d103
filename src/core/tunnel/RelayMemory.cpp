/*
 * Binds the shared entry memory to a relay text. Entries pass through the key table on their way
 * to and from the keychain item, and the public functions supply the current time in Unix seconds.
 */
#include "core/tunnel/RelayMemory.h"

#include "core/tunnel/EntryMemory_p.h"

namespace wren::RelayMemory {
namespace {

const auto keys = json::table(               //
    json::required("relay", &Entry::relay),  //
    json::required("at", &Entry::at));

// The member pointer selects which field of Entry the shared template treats as the remembered
// value, so lookup returns a plain string and not the entry.
constexpr entrymemory::Memory<Entry, &Entry::relay> memory{Keychain::Key::lastGoodRelay};

}  // namespace

Entry Entry::read(const json::Value& v) {
  return keys.read(v);
}
void Entry::write(json::Ordered& out) const {
  keys.write(*this, out);
}

std::optional<std::string> relay(std::string_view network, std::string_view host, const Keychain& keychain,
                                 std::chrono::system_clock::time_point now) {
  // Freshness is worked out from the caller's `now` on each lookup.
  return memory.lookup(network, host, keychain, RoadMemory::unixSeconds(now), RoadMemory::ttl);
}

void remember(std::string relay, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now) {
  memory.remember(std::move(relay), network, host, keychain, RoadMemory::unixSeconds(now));
}

void forget(std::string_view network, std::string_view host, Keychain& keychain) {
  memory.forget(network, host, keychain, true);
}

}  // namespace wren::RelayMemory
