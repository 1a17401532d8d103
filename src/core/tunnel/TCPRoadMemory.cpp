/*
 * Keeps one entry per network and host through the shared entrymemory template; the functions here
 * add the conversion to Unix seconds and the reading lifetime.
 */
#include "core/tunnel/TCPRoadMemory.h"

#include "core/tunnel/EntryMemory_p.h"

namespace wren::TCPRoadMemory {
namespace {

const auto keys = json::table(             //
    json::required("road", &Entry::road),  //
    json::required("at", &Entry::at));

constexpr entrymemory::Memory<Entry, &Entry::road> memory{Keychain::Key::lastGoodTCPRoad};

}  // namespace

Entry Entry::read(const json::Value& v) {
  return keys.read(v);
}
void Entry::write(json::Ordered& out) const {
  keys.write(*this, out);
}

std::optional<std::string> road(std::string_view network, std::string_view host, const Keychain& keychain,
                                std::chrono::system_clock::time_point now) {
  // The lookup is limited by leadFor, not by the longer ttl: a road remembered 1801 seconds ago is
  // not handed out.
  auto road = memory.lookup(network, host, keychain, RoadMemory::unixSeconds(now), leadFor);
  // remember stores whatever text it is given, even an empty one, so an empty road is turned into
  // nothing here.
  if (road && road->empty()) return std::nullopt;
  return road;
}

void remember(std::string road, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now) {
  memory.remember(std::move(road), network, host, keychain, RoadMemory::unixSeconds(now));
}

void forget(std::string_view network, std::string_view host, Keychain& keychain) {
  memory.forget(network, host, keychain, false);
}

}  // namespace wren::TCPRoadMemory
