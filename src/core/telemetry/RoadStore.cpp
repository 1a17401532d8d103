/*
 * Builds stores out of lambdas that hold their backing place through a shared pointer, so copies
 * of a store keep working on the same place. Only the keychain store sets modify; the settings and
 * memory stores leave it empty, so a caller has to test it and otherwise use load then save.
 */
#include "core/telemetry/RoadStore.h"

#include <memory>
#include <tuple>

#include "core/store/LockedBox.h"
#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"

namespace wren {
namespace {

// A suite that does not open falls through to the standard settings. The result can still be null,
// which both callers check.
std::unique_ptr<SettingsStore> openDefaults(const std::string& prefix, const std::optional<std::string>& suite) {
  if (suite) {
    if (auto store = SettingsStore::suite(prefix, *suite)) return store;
  }
  return SettingsStore::standard(prefix);
}

}  // namespace

RoadStore RoadStore::keychain(Keychain keychain) {
  constexpr auto item = Keychain::Key::roadLedger;
  auto shared = std::make_shared<Keychain>(std::move(keychain));
  RoadStore store;
  store.load = [shared] { return shared->data(item); };
  store.save = [shared](const Bytes& bytes) { shared->set(std::optional<Bytes>(bytes), item); };
  store.modify = [shared](const Change& fn) {
    shared->modify(item, [&](std::optional<Bytes> current) {
      // The callback's result is what gets stored, so a change that returns nothing has to hand
      // back the current bytes to leave them as they are.
      auto next = fn(current);
      return next ? next : current;
    });
  };
  return store;
}

RoadStore RoadStore::userDefaults(const std::optional<std::string>& suite, std::string key) {
  return userDefaults(Deployment::compiled().identifierPrefix, suite, std::move(key));
}

RoadStore RoadStore::userDefaults(std::string prefix, const std::optional<std::string>& suite, std::string key) {
  // Only the names are captured, in one constant tuple that both lambdas share; no settings file
  // is opened until load or save runs.
  auto where = std::make_shared<const std::tuple<std::string, std::optional<std::string>, std::string>>(
      std::move(prefix), suite, std::move(key));
  RoadStore store;
  store.load = [where]() -> std::optional<Bytes> {
    const auto& [p, s, k] = *where;
    auto defaults = openDefaults(p, s);
    return defaults ? defaults->getData(k) : std::nullopt;
  };
  store.save = [where](const Bytes& bytes) {
    const auto& [p, s, k] = *where;
    if (auto defaults = openDefaults(p, s)) defaults->set(k, bytes);
  };
  return store;
}

RoadStore RoadStore::memory() {
  // The optional starts out empty, so load gives nothing until the first save. Each load returns a
  // copy made inside the box's read.
  auto box = std::make_shared<LockedBox<std::optional<Bytes>>>();
  RoadStore store;
  store.load = [box] { return box->read([](const std::optional<Bytes>& b) { return b; }); };
  store.save = [box](const Bytes& bytes) { box->write([&](std::optional<Bytes>& b) { b = bytes; }); };
  return store;
}

}  // namespace wren
