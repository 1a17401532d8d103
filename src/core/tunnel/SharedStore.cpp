#include "core/tunnel/SharedStore.h"

#include "core/store/Keychain.h"

namespace wren::SharedStore {
namespace {

template <class R>
void store(const R& record, Keychain::Key key, Keychain& keychain) {
  std::optional<Bytes> bytes;
  try {
    bytes = toBytes(json::encode(record));
  } catch (const json::Error&) {
    // Nothing that cannot be encoded is left behind: the provider would read a stale record.
  }
  keychain.set(bytes, key);
}

template <class R>
std::optional<R> fetch(Keychain::Key key, const Keychain& keychain) {
  auto bytes = keychain.data(key);
  if (!bytes) return std::nullopt;
  try {
    return json::decode<R>(asString(*bytes));
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace

void save(const SkipUpdate& skip, Keychain& keychain) { store(skip, Keychain::Key::skipVPN, keychain); }
std::optional<SkipUpdate> loadSkip(const Keychain& keychain) { return fetch<SkipUpdate>(Keychain::Key::skipVPN, keychain); }

void save(const LocalSites::List& localList, Keychain& keychain) {
  store(localList, Keychain::Key::localRoutes, keychain);
}
std::optional<LocalSites::List> loadLocalList(const Keychain& keychain) {
  return fetch<LocalSites::List>(Keychain::Key::localRoutes, keychain);
}

void save(const LocalSitesUpdate& localSites, Keychain& keychain) {
  store(localSites, Keychain::Key::localSites, keychain);
}
std::optional<LocalSitesUpdate> loadLocalSites(const Keychain& keychain) {
  return fetch<LocalSitesUpdate>(Keychain::Key::localSites, keychain);
}

}  // namespace wren::SharedStore
