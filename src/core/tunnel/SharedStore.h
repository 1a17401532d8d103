#pragma once
// Records the app shares with the packet-tunnel provider through the keychain store. A save encodes
// the record as JSON under its fixed item; a record that cannot be encoded removes the item instead.
// A load gives nothing when the item is missing or does not decode.

#include <optional>

#include "core/split/LocalSites.h"
#include "core/split/SkipList.h"

namespace wren {

class Keychain;

namespace SharedStore {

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
