/*
 * Decides when this device's lease needs attention, working from two keychain items: an offer flag
 * and a JSON record. The terms of a registration pass through `recordFor` and `save`; later beats
 * and `markGone` change only the stamp, through `restamp`. The staleness checks load the record
 * again on each call, as no copy is held here.
 */
#include "core/keys/ConnectKeys.h"

#include <algorithm>

#include "core/api/ApiError.h"
#include "core/store/Keychain.h"
#include "platform/json/KeyTable.h"

namespace wren::ConnectKeys {
namespace {

const auto termsKeys = json::table(                                                     //
    json::lenient("lease_seconds", &Terms::leaseSeconds, defaultLease).acceptWholeFloats(),  //
    json::lenient("renew_seconds", &Terms::renewSeconds, defaultRenew).acceptWholeFloats(),  //
    json::lenient("ticket", &Terms::ticket),                                             //
    json::lenient("wake_pub", &Terms::wakePub));

const auto recordKeys = json::table(         //
    json::required("renew", &Record::renew),  //
    json::required("lease", &Record::lease),  //
    json::required("renewedAt", &Record::renewedAt));

double unixSeconds(std::chrono::system_clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The comparison is strict: with a lease of 1800 and a factor of 0.9, an age of 1620 seconds is
// not enough and 1621 is. A record stamped 0 is as old as the whole Unix time, so it passes at
// once; a stamp later than `now` gives a negative age and does not.
bool pastFraction(const Keychain& keychain, std::chrono::system_clock::time_point now, double factor) {
  if (!offered(keychain)) return false;
  auto record = load(keychain);
  return record && unixSeconds(now) - record->renewedAt > record->lease * factor;
}

// Keeps renew and lease of the stored record and gives it a new stamp, under the store's lock so that
// a renewal and a sign-out in another process cannot interleave.
void restamp(Keychain& keychain, double renewedAt) {
  keychain.modify(Keychain::Key::connectKeysRecord, [&](std::optional<Bytes> current) -> std::optional<Bytes> {
    // A missing record stays missing, so a beat that arrives after `forget` does not bring the
    // lease back.
    if (!current) return current;
    try {
      Record r = json::decode<Record>(asString(*current));
      r.renewedAt = renewedAt;
      return toBytes(json::encode(r));
    } catch (const json::Error&) {
      return current;
    }
  });
}

}  // namespace

bool offered(const Keychain& keychain) { return keychain.string(Keychain::Key::connectKeysOffered) == "1"; }

void rememberOffer(bool isOffered, Keychain& keychain) {
  keychain.set(std::optional<std::string>(isOffered ? "1" : "0"), Keychain::Key::connectKeysOffered);
}

void rememberRegistration(const std::optional<Terms>& terms, Keychain& keychain,
                          std::chrono::system_clock::time_point now) {
  if (!terms) return;
  save(recordFor(*terms, unixSeconds(now)), keychain);
}

void rememberBeat(Keychain& keychain, std::chrono::system_clock::time_point now) {
  restamp(keychain, unixSeconds(now));
}

bool onShortLease(const Keychain& keychain) { return offered(keychain) && load(keychain).has_value(); }

double renewInterval(const Keychain& keychain) {
  auto r = load(keychain);
  return r ? r->renew : static_cast<double>(defaultRenew);
}

bool leaseStale(const Keychain& keychain, std::chrono::system_clock::time_point now) {
  return pastFraction(keychain, now, 0.9);
}

bool warmDue(const Keychain& keychain, std::chrono::system_clock::time_point now) {
  return pastFraction(keychain, now, 0.5);
}

// Both intervals survive, so only the age checks are affected; a later `rememberBeat` makes the
// lease count as fresh again.
void markGone(Keychain& keychain) { restamp(keychain, 0); }

void forget(Keychain& keychain) { keychain.remove(Keychain::Key::connectKeysRecord); }

bool leaseGone(const std::exception& error) {
  const auto* api = dynamic_cast<const ApiError*>(&error);
  return api && api->code == "lease_gone";
}

void save(const Record& record, Keychain& keychain) {
  std::string text;
  try {
    text = json::encode(record);
  } catch (const json::Error&) {
    return;
  }
  keychain.set(std::optional<std::string>(text), Keychain::Key::connectKeysRecord);
}

std::optional<Record> load(const Keychain& keychain) {
  auto text = keychain.string(Keychain::Key::connectKeysRecord);
  if (!text) return std::nullopt;
  try {
    return json::decode<Record>(*text);
  } catch (const json::Error&) {
    // Damaged text counts as no record: `renewInterval` then falls back to 300 and the staleness
    // checks answer false.
    return std::nullopt;
  }
}

Terms Terms::read(const json::Value& v) { return termsKeys.read(v); }
void Terms::write(json::Ordered& out) const { termsKeys.write(*this, out); }
Record Record::read(const json::Value& v) { return recordKeys.read(v); }
void Record::write(json::Ordered& out) const { recordKeys.write(*this, out); }

// The clamps bound what the service can impose: a renew of 10 is stored as 60, a lease of 100000
// as 86400.
Record recordFor(const Terms& terms, double nowUnix) {
  return Record{static_cast<double>(std::clamp<std::int64_t>(terms.renewSeconds, 60, 3600)),
                static_cast<double>(std::clamp<std::int64_t>(terms.leaseSeconds, 120, 86400)), nowUnix};
}

// The boundary counts as due: with a last beat at 1000 and a renew of 300, 1299 is too early and
// 1300 is due.
bool beatDue(double lastBeat, double now, double renew) { return now - lastBeat >= renew; }

}  // namespace wren::ConnectKeys
