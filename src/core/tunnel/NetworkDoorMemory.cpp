/*
 * Keeps one map in a single keychain item, from network label to the time a need was noted. The
 * key has no server part, so one note covers every server on that network.
 */
#include "core/tunnel/NetworkDoorMemory.h"

#include "core/tunnel/KeychainRecord_p.h"
#include "core/tunnel/RoadMemory.h"

namespace wren::NetworkDoorMemory {
namespace {

using Item = std::map<std::string, double>;
constexpr auto itemKey = Keychain::Key::networkNeedsDoor;

}  // namespace

bool needsDoor(std::string_view network, const Keychain& keychain,
               std::chrono::system_clock::time_point now) {
  auto item = keychainrecord::load<Item>(keychain, itemKey);
  if (!item) return false;
  auto it = item->find(std::string(network));
  // The age limit is exclusive: with a ttl of 86400, a note 86399 seconds old still counts and one
  // of 86400 does not.
  return it != item->end() && RoadMemory::unixSeconds(now) - it->second < RoadMemory::ttl;
}

void set(std::string_view network, bool needs, Keychain& keychain,
         std::chrono::system_clock::time_point now) {
  keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
    if (!needs) return item.erase(std::string(network)) > 0;
    item[std::string(network)] = RoadMemory::unixSeconds(now);
    return true;
  });
}

}  // namespace wren::NetworkDoorMemory
