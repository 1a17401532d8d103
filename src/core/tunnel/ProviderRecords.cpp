/*
 * Reads and writes the two provider records by hand, field by field, over a JSON library. The
 * small readers at the top throw json::Error on a missing key or a wrong type, the record readers
 * let it pass, and load turns it into nothing. One bad field therefore loses the whole record,
 * never just that field. Saving goes the other way through store, which replaces the item or
 * removes it.
 */
#include "core/tunnel/ProviderRecords.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <utility>

#include "core/store/Keychain.h"

namespace wren::SharedStore {

namespace {

// Read in both directions, by rawValue and kindFromRawValue. A kind added to the enum but not here
// would be written as "failed_other" and come back as that kind.
constexpr std::array<std::pair<Outcome::Kind, std::string_view>, 5> kKinds = {{
    {Outcome::Kind::cutSpent, "cut_spent"},
    {Outcome::Kind::cutPlan, "cut_plan"},
    {Outcome::Kind::cutRemoved, "cut_removed"},
    {Outcome::Kind::failedUnreachable, "failed_unreachable"},
    {Outcome::Kind::failedOther, "failed_other"},
}};

// The result refers into `v`, so it may be used only while `v` lives.
const json::Value& member(const json::Value& v, const char* key) {
  if (!v.is_object()) throw json::Error("not an object");
  auto it = v.find(key);
  if (it == v.end()) throw json::Error("missing", key);
  return *it;
}

std::string text(const json::Value& v, const char* key) {
  const auto& m = member(v, key);
  if (!m.is_string()) throw json::Error("not a text", key);
  return m.get<std::string>();
}

ReferenceDate date(const json::Value& v, const char* key) {
  const auto& m = member(v, key);
  // Integers pass as well as fractions, so 5 and 5.0 give the same date.
  if (!m.is_number() || !std::isfinite(m.get<double>())) throw json::Error("not a number", key);
  return ReferenceDate{m.get<double>()};
}

template <class R>
std::optional<R> load(const Keychain& keychain, Keychain::Key key) {
  auto bytes = keychain.data(key);
  if (!bytes) return std::nullopt;
  try {
    return json::decode<R>(ByteView(*bytes));
  } catch (const json::Error&) {
    // A damaged record looks the same to the caller as a missing one. Other exception types are
    // not caught here.
    return std::nullopt;
  }
}

template <class R>
void store(const R& record, Keychain& keychain, Keychain::Key key) {
  try {
    // Encoding finishes before set is entered, so a failed encoding cannot leave a half-made
    // record; the old one is then removed, since it no longer describes the last event.
    keychain.set(std::optional<std::string>(json::encode(record)), key);
  } catch (const json::Error&) {
    keychain.remove(key);
  }
}

}  // namespace

LastHop LastHop::read(const json::Value& v) {
  LastHop h;
  try {
    h.hop = TunnelPlan::Hop::read(member(v, "hop"));
  } catch (const json::Error& e) {
    throw e.within("hop");
  }
  h.network = text(v, "network");
  h.at = date(v, "at");
  // The key may be absent, but if present it must hold a string: a null here throws and fails the
  // record.
  if (v.contains("serverId")) h.serverId = text(v, "serverId");
  return h;
}

void LastHop::write(json::Ordered& out) const {
  // The hop gets an object of its own so that its keys nest under "hop" and do not mix with this
  // record's.
  json::Ordered hopJson;
  hop.write(hopJson);
  out["hop"] = std::move(hopJson);
  out["network"] = network;
  out["at"] = at.seconds;
  if (serverId) out["serverId"] = *serverId;
}

std::string_view Outcome::rawValue(Kind kind) {
  for (const auto& [k, raw] : kKinds) {
    if (k == kind) return raw;
  }
  return "failed_other";
}

std::optional<Outcome::Kind> Outcome::kindFromRawValue(std::string_view t) {
  for (const auto& [k, raw] : kKinds) {
    if (raw == t) return k;
  }
  return std::nullopt;
}

Outcome Outcome::read(const json::Value& v) {
  Outcome o;
  auto kind = kindFromRawValue(text(v, "kind"));
  if (!kind) throw json::Error("unknown kind", "kind");
  o.kind = *kind;
  o.message = text(v, "message");
  o.serverId = text(v, "serverId");
  o.at = date(v, "at");
  return o;
}

void Outcome::write(json::Ordered& out) const {
  out["kind"] = std::string(rawValue(kind));
  out["message"] = message;
  out["serverId"] = serverId;
  out["at"] = at.seconds;
}

void save(const LastHop& lastHop, Keychain& keychain) { store(lastHop, keychain, Keychain::Key::lastHop); }
std::optional<LastHop> loadLastHop(const Keychain& keychain) { return load<LastHop>(keychain, Keychain::Key::lastHop); }
void clearLastHop(Keychain& keychain) { keychain.remove(Keychain::Key::lastHop); }

void save(const Outcome& outcome, Keychain& keychain) { store(outcome, keychain, Keychain::Key::lastOutcome); }
std::optional<Outcome> loadOutcome(const Keychain& keychain) {
  return load<Outcome>(keychain, Keychain::Key::lastOutcome);
}
void clearOutcome(Keychain& keychain) { keychain.remove(Keychain::Key::lastOutcome); }

}  // namespace wren::SharedStore
