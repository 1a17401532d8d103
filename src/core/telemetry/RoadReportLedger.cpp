/*
 * Keeps five lists of counts per hour and decides when they are due for sending. An add call
 * checks its words, builds a record for the current hour and merges it into its list; all but
 * funnel events then set a missing send time and prune. In a reporting round `due` comes first,
 * `attempted` moves the send time on, and `remove` takes off the accepted counts. The template
 * helpers serve all five record types and rely on each having an hour `h`, a count `n`, a `key()`
 * and a `highestCount`. The JSON functions at the end save and restore the whole value.
 */
#include "core/telemetry/RoadReportLedger.h"

#include <algorithm>

#include "core/text/Unicode.h"
#include "core/tunnel/RoadHealth.h"
#include "platform/json/KeyTable.h"

namespace wren::RoadReport {
namespace {

// Counts saturate at the type's highest count; a stored count at or past it (a file written by
// hand) stays put rather than overflowing.
template <class R>
void merge(std::vector<R>& list, R record) {
  // Taken once, before the search and before the record is moved from.
  const std::string key = record.key();
  for (R& r : list) {
    // The hour is compared besides the key, so the same outcome an hour later starts a record of
    // its own and can age out separately.
    if (r.h == record.h && r.key() == key) {
      r.n = r.n >= R::highestCount ? R::highestCount : r.n + 1;
      return;
    }
  }
  list.push_back(std::move(record));
}

// Subtracts rather than deletes: with 5 in the list and 3 sent, 2 stay; with 5 sent, the record
// goes. The search starts anew for each sent record, so an erase leaves no stale iterator behind.
template <class R>
void removeSent(std::vector<R>& list, const std::vector<R>& sent) {
  for (const R& s : sent) {
    const std::string key = s.key();
    auto it = std::find_if(list.begin(), list.end(), [&](const R& r) { return r.h == s.h && r.key() == key; });
    if (it == list.end()) continue;
    std::int64_t left = 0;
    if (s.n >= it->n) {
      list.erase(it);
    } else if (!__builtin_sub_overflow(it->n, s.n, &left)) {
      it->n = left;
    }  // else a damaged batch's count would overflow: the record stays as it is
  }
}

template <class R>
void keepLast(std::vector<R>& list, std::size_t most) {
  // Drops from the front: of 203 records with a limit of 200, the first 3 go. Without the size
  // test the end position would lie before the beginning.
  if (list.size() > most) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(most));
}

template <class R>
void sortByHourKeepLast(std::vector<R>& list, std::size_t most) {
  // A list within its limit keeps its order; sorting happens only when something must go.
  if (list.size() <= most) return;
  // Sorting first makes the oldest hours go, even if the clock was set back and later records
  // carry earlier hours. Being stable, it keeps the order of arrival within an hour.
  std::stable_sort(list.begin(), list.end(), [](const R& a, const R& b) { return a.h < b.h; });
  keepLast(list, most);
}

template <class R>
void dropOutside(std::vector<R>& list, std::int64_t lo, std::int64_t hi) {
  // Both limits are inclusive. With the current hour 1000, the hours 952 to 1000 stay; 951 is too
  // old, and 1001 can only come from a clock that ran ahead.
  std::erase_if(list, [&](const R& r) { return r.h < lo || r.h > hi; });
}

bool isFunnelName(std::string_view name) {
  return name.size() >= 3 && name.size() <= 24 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

bool isRelayRoad(Road road) {
  return road == Road::vpnRelay || road == Road::vpnRelayAlt || road == Road::vpnDoorRelay;
}

std::optional<std::string> nonEmpty(std::string_view s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// One member of the stored form; nothing when it is missing, null or does not read.
template <class T>
std::optional<T> member(const json::Value& v, std::string_view name) {
  auto it = v.find(name);
  if (it == v.end() || it->is_null()) return std::nullopt;
  try {
    return json::Codec<T>::read(*it, {});
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

// After every merge except a funnel event's: a fresh ledger falls due within `jitterMax`.
void firstSendAndPrune(Ledger& ledger, Time now, double random) {
  // Only a missing time is set, so later outcomes do not keep pushing the report back. A random
  // number of 0.5 gives 900 s from now.
  if (!ledger.nextSendAt) ledger.nextSendAt = unixSeconds(now) + random * jitterMax;
  ledger.prune(now);
}

}  // namespace

Ledger::Ledger(std::vector<Entry> entries, std::vector<Reach> reach, std::vector<Funnel> funnel,
               std::vector<Health> health, std::optional<double> nextSendAt)
    : entries(std::move(entries)),
      reach(std::move(reach)),
      funnel(std::move(funnel)),
      health(std::move(health)),
      nextSendAt(nextSendAt) {}

void Ledger::add(Road road, bool ok, std::string_view err, std::optional<double> seconds, std::string_view net,
                 std::string_view cc, Time now, double random) {
  Entry e;
  e.road = rawValue(road);
  e.ok = ok;
  if (ok) {
    e.t = bucket(seconds);
  } else {
    // `closedByUs` is not among `errors()` and would be counted as "other" here, so a caller must
    // leave out such failures before calling.
    e.err = errors().contains(err) ? std::string(err) : std::string("other");
  }
  e.net = net;
  e.cc = cc;
  e.h = hour(now);
  // Merging comes before pruning so that the new outcome counts towards the limit. A record
  // appended for the current hour is last even after the sort, so the trim does not take it.
  merge(entries, std::move(e));
  firstSendAndPrune(*this, now, random);
}

void Ledger::addReach(std::string_view loc, std::string_view direct, std::string_view final,
                      std::optional<std::int64_t> port, std::string_view net, std::string_view cc, Time now,
                      double random) {
  auto code = locCode(loc);
  // All checks come before any change: a rejected call neither sets a send time nor prunes.
  if (!code || !reachDirects().contains(direct) || !reachFinals().contains(final)) return;
  Reach r;
  r.loc = std::move(*code);
  r.direct = direct;
  r.final = final;
  if (final == "direct" && port && *port >= 1 && *port <= 65535) r.port = port;
  r.net = net;
  r.cc = cc;
  r.h = hour(now);
  merge(reach, std::move(r));
  firstSendAndPrune(*this, now, random);
}

void Ledger::addFunnel(std::string_view name, Time now) {
  // Funnel events leave the send time alone, so a new ledger holding nothing else is due at once.
  if (!isFunnelName(name)) return;
  Funnel f;
  f.e = name;
  f.h = hour(now);
  merge(funnel, std::move(f));
}

void Ledger::addHealth(Road road, const std::optional<std::string>& via, std::string_view speed,
                       std::string_view rtt, std::string_view net, std::string_view cc, Time now, double random) {
  if (!isTunnel(road) || !RoadHealth::speeds().contains(speed) || !RoadHealth::rtts().contains(rtt)) return;
  Health r;
  r.road = rawValue(road);
  // Length is counted in visible characters, not bytes, so 64 accented letters still fit. A `via`
  // that does not qualify is left out whole, never cut, and the record is counted without it.
  if (isRelayRoad(road) && via && !via->empty() && unicode::graphemeCount(*via) <= 64) r.via = via;
  r.speed = speed;
  r.rtt = nonEmpty(rtt);
  r.net = net;
  r.cc = nonEmpty(cc);
  r.h = hour(now);
  merge(health, std::move(r));
  firstSendAndPrune(*this, now, random);
}

void Ledger::addTries(std::string_view b, std::string_view net, std::string_view cc, Time now, double random) {
  // Every word that `triesBucket` returns passes this test.
  if (std::find(triesBuckets.begin(), triesBuckets.end(), b) == triesBuckets.end()) return;
  Tries r;
  r.b = b;
  r.net = net;
  r.cc = nonEmpty(cc);
  r.h = hour(now);
  merge(tries, std::move(r));
  firstSendAndPrune(*this, now, random);
}

// Overwrites whatever time was set. With a random number of 0.5 the next report is due after 10800
// + 900 = 11700 s, or 3 h 15 min.
void Ledger::attempted(Time now, double random) { nextSendAt = unixSeconds(now) + sendEvery + random * jitterMax; }

bool Ledger::due(Time now) const {
  // An empty ledger keeps its send time. If that passes meanwhile, the next outcome finds it
  // already set and the ledger is due straight away.
  if (entries.empty() && reach.empty() && funnel.empty() && health.empty() && tries.empty()) return false;
  return !nextSendAt || *nextSendAt <= unixSeconds(now);
}

void Ledger::prune(Time now) {
  const std::int64_t h = hour(now);
  const std::int64_t oldest = h - maxAgeHours;
  // Age goes first, so that outdated records do not take places under the limits below.
  dropOutside(entries, oldest, h);
  dropOutside(reach, oldest, h);
  dropOutside(funnel, oldest, h);
  dropOutside(health, oldest, h);
  dropOutside(tries, oldest, h);
  keepLast(tries, maxKeys);
  keepLast(health, maxKeys);
  sortByHourKeepLast(reach, maxReachKeys);
  sortByHourKeepLast(entries, maxKeys);
}

void Ledger::remove(const std::vector<Entry>& sent) { removeSent(entries, sent); }
void Ledger::remove(const std::vector<Reach>& sent) { removeSent(reach, sent); }
void Ledger::remove(const std::vector<Funnel>& sent) { removeSent(funnel, sent); }
void Ledger::remove(const std::vector<Health>& sent) { removeSent(health, sent); }
void Ledger::remove(const std::vector<Tries>& sent) { removeSent(tries, sent); }

Ledger Ledger::read(const json::Value& v) {
  if (!v.is_object()) json::mismatch("an object", v);
  Ledger out;
  out.entries = member<std::vector<Entry>>(v, "entries").value_or(std::vector<Entry>{});
  out.reach = member<std::vector<Reach>>(v, "reach").value_or(std::vector<Reach>{});
  out.funnel = member<std::vector<Funnel>>(v, "funnel").value_or(std::vector<Funnel>{});
  out.health = member<std::vector<Health>>(v, "health").value_or(std::vector<Health>{});
  out.tries = member<std::vector<Tries>>(v, "tries").value_or(std::vector<Tries>{});
  out.raceGroup = member<std::int64_t>(v, "raceGroup");
  // Without a readable time the ledger is due as soon as one list holds a record.
  out.nextSendAt = member<double>(v, "nextSendAt");
  return out;
}

void Ledger::write(json::Ordered& out) const {
  // Clears whatever `out` held. Lists are written even when empty, the two optional values only
  // when set, so that reading them back gives nothing again.
  out = json::Ordered::object();
  json::Codec<std::vector<Entry>>::write(entries, out["entries"]);
  json::Codec<std::vector<Reach>>::write(reach, out["reach"]);
  json::Codec<std::vector<Funnel>>::write(funnel, out["funnel"]);
  json::Codec<std::vector<Health>>::write(health, out["health"]);
  json::Codec<std::vector<Tries>>::write(tries, out["tries"]);
  if (raceGroup) out["raceGroup"] = *raceGroup;
  if (nextSendAt) out["nextSendAt"] = *nextSendAt;
}

std::optional<Ledger> Ledger::decode(ByteView bytes) {
  try {
    return json::decode<Ledger>(bytes);
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

std::optional<Bytes> Ledger::encode() const {
  try {
    return toBytes(json::encode(*this));
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace wren::RoadReport
