/*
 * Binds the shared entry memory to a port value. The key table turns an Entry into JSON and back,
 * the memory object ties that shape to its keychain item, and the free functions add only the
 * clock conversion and the lifetime.
 */
#include "core/tunnel/PortMemory.h"

#include "core/tunnel/EntryMemory_p.h"

namespace wren::PortMemory {
namespace {

const auto keys = json::table(                                 //
    json::required("port", &Entry::port).acceptWholeFloats(),  //
    json::required("at", &Entry::at));

constexpr entrymemory::Memory<Entry, &Entry::port> memory{Keychain::Key::workingPorts};

}  // namespace

Entry Entry::read(const json::Value& v) {
  return keys.read(v);
}
void Entry::write(json::Ordered& out) const {
  keys.write(*this, out);
}

std::optional<std::int64_t> port(std::string_view network, std::string_view host, const Keychain& keychain,
                                 std::chrono::system_clock::time_point now) {
  // The lifetime is applied here, on reading, and is not stored with the entry, so a changed ttl
  // also applies to ports already saved.
  return memory.lookup(network, host, keychain, RoadMemory::unixSeconds(now), RoadMemory::ttl);
}

void remember(std::int64_t port, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now) {
  memory.remember(std::move(port), network, host, keychain, RoadMemory::unixSeconds(now));
}

void forget(std::string_view network, std::string_view host, Keychain& keychain) {
  memory.forget(network, host, keychain, true);
}

}  // namespace wren::PortMemory
