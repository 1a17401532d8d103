/*
 * Moves a key rotation through its stages on a value in memory; only `load` and `save` touch the
 * keychain, so a caller must store a changed state itself. `due` tells when a new pending key is
 * wanted, and `awaiting` holds while that key has no profiles. Once it has them, `trial` can hand
 * one out until `promote` adopts the key or `abort` drops it.
 */
#include "core/keys/KeyRotation.h"

#include "core/store/Keychain.h"
#include "platform/bytes/Bytes.h"
#include "platform/crypto/CryptoError.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto pendingKeys = json::table(                          //
    json::required("privateKey", &KeyRotation::Pending::privateKey),  //
    json::required("publicKey", &KeyRotation::Pending::publicKey),    //
    json::required("madeAt", &KeyRotation::Pending::madeAt),          //
    json::required("profiles", &KeyRotation::Pending::profiles));

const auto stateKeys = json::table(                    //
    json::optional("keyMadeAt", &KeyRotation::keyMadeAt),  //
    json::optional("pending", &KeyRotation::pending),      //
    json::optional("restUntil", &KeyRotation::restUntil));

double secondsOf(std::chrono::seconds s) { return static_cast<double>(s.count()); }

// Seconds from `since` to `now`, in the stored form's own arithmetic.
double elapsed(ReferenceDate since, KeyRotation::Time now) { return ReferenceDate::from(now).seconds - since.seconds; }

}  // namespace

KeyRotation::Pending KeyRotation::Pending::read(const json::Value& v) { return pendingKeys.read(v); }
void KeyRotation::Pending::write(json::Ordered& out) const { pendingKeys.write(*this, out); }

KeyRotation KeyRotation::read(const json::Value& v) { return stateKeys.read(v); }
void KeyRotation::write(json::Ordered& out) const { stateKeys.write(*this, out); }

KeyRotation KeyRotation::load(const Keychain& keychain) {
  auto text = keychain.string(Keychain::Key::rotationState);
  if (!text) return {};
  try {
    return json::decode<KeyRotation>(*text);
  } catch (const json::Error&) {
    return {};
  }
}

void KeyRotation::save(Keychain& keychain) const {
  std::optional<std::string> text;
  try {
    text = json::encode(*this);
  } catch (const json::Error&) {
  }
  keychain.set(text, Keychain::Key::rotationState);
}

bool KeyRotation::isResting(Time now) const { return restUntil && ReferenceDate::from(now) < *restUntil; }

// Exactly 72000 seconds is not yet stale; `awaiting` accepts that same age, so a pending key is
// never in both states.
bool KeyRotation::isStale(Time now) const {
  return pending && elapsed(pending->madeAt, now) > secondsOf(pendingStale);
}

bool KeyRotation::due(Time now, bool hasKey) const {
  // Without `keyMadeAt` there is no age to measure, and this test must come before the dereference
  // below. A key made at second 0 is not due at 86399 and is due at 86400.
  if (!hasKey || pending || isResting(now) || !keyMadeAt) return false;
  return elapsed(*keyMadeAt, now) >= secondsOf(rotateAfter);
}

bool KeyRotation::awaiting(Time now) const {
  return pending && pending->profiles.empty() && !isResting(now) &&
         elapsed(pending->madeAt, now) <= secondsOf(pendingStale);
}

std::optional<KeyRotation::Trial> KeyRotation::trial(std::string_view server, bool tunnelUp, Time now) const {
  if (tunnelUp || !pending || pending->profiles.empty() || isStale(now)) return std::nullopt;
  auto it = pending->profiles.find(std::string(server));
  if (it == pending->profiles.end()) return std::nullopt;
  return Trial{it->second, pending->privateKey};
}

std::optional<KeyRotation::Pending> KeyRotation::promote(Time now) {
  if (!pending || pending->profiles.empty()) return std::nullopt;
  // Moving from an optional leaves it engaged with a moved-from value, so the `reset` below is
  // what empties it; without that, `due` would keep answering false.
  auto adopted = std::move(pending);
  pending.reset();
  restUntil.reset();
  keyMadeAt = ReferenceDate::from(now);
  return adopted;
}

std::optional<std::string> KeyRotation::abort(std::chrono::seconds rest, Time now) {
  if (!pending) return std::nullopt;
  // Taken out before `reset` destroys the string. `keyMadeAt` stays as it was, so without a rest
  // an old enough key is due again at once.
  std::string dropped = std::move(pending->publicKey);
  pending.reset();
  if (rest > std::chrono::seconds::zero()) restUntil = ReferenceDate::from(now + rest);
  return dropped;
}

// Replaces any earlier rest. `awaiting` is false for these 21600 seconds, then true again for a
// key that still has no profiles and is at most 72000 seconds old.
void KeyRotation::refused(Time now) { restUntil = ReferenceDate::from(now + restAfterRefusal); }

KeyRotation::Keypair KeyRotation::newKeypair() {
  Bytes raw = X25519PrivateKey::generate().rawRepresentation();
  // X25519 ignores these three bits, so clearing them (0xAF becomes 0xA8) does not change the
  // public key.
  raw[0] &= 0xF8;
  Keypair pair;
  pair.privateKey = base64::encode(raw);
  pair.publicKey = publicKey(pair.privateKey);
  return pair;
}

std::string KeyRotation::publicKey(std::string_view privateKeyBase64) {
  auto raw = base64::decode(privateKeyBase64);
  if (!raw || raw->size() != X25519PrivateKey::keySize) return {};
  try {
    return base64::encode(X25519PrivateKey::fromRaw(*raw).publicKey());
  } catch (const CryptoError&) {
    return {};
  }
}

}  // namespace wren
