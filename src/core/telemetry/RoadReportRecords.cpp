/*
 * Gives each record its identity text and its JSON form. One member table per type serves both
 * read and write, so the two directions share the same member names, while key() joins every field
 * except the count n through joinKey. A field added to a record belongs in its table and in its
 * key(): left out of the first it is not stored, left out of the second it lets differing records
 * count as one.
 */
#include "core/telemetry/RoadReportRecords.h"

#include <initializer_list>
#include <string_view>

#include "platform/json/KeyTable.h"

namespace wren::RoadReport {
namespace {

// Each part is followed by a bar even when it is empty, so an absent field keeps its place: {"2",
// "w", ""} with h 480000 gives "2|w||480000".
std::string joinKey(std::initializer_list<std::string_view> parts, std::int64_t h) {
  std::string out;
  for (std::string_view p : parts) {
    out.append(p);
    out.push_back('|');
  }
  out.append(std::to_string(h));
  return out;
}

// The view points into the optional's own string, so it must not outlive the record; joinKey
// copies it before the record can change.
std::string_view orEmpty(const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); }

const auto entryKeys = json::table(
    json::required("road", &Entry::road), json::required("ok", &Entry::ok), json::required("err", &Entry::err),
    json::required("t", &Entry::t), json::required("net", &Entry::net), json::required("cc", &Entry::cc),
    json::required("h", &Entry::h), json::required("n", &Entry::n));

const auto reachKeys = json::table(
    json::required("loc", &Reach::loc), json::required("direct", &Reach::direct),
    json::required("final", &Reach::final), json::optional("port", &Reach::port), json::required("net", &Reach::net),
    json::required("cc", &Reach::cc), json::required("h", &Reach::h), json::required("n", &Reach::n));

const auto funnelKeys =
    json::table(json::required("e", &Funnel::e), json::required("h", &Funnel::h), json::required("n", &Funnel::n));

// Here cc is optional, while Entry and Reach require it and write an empty text when there is no
// country.
const auto healthKeys = json::table(
    json::required("road", &Health::road), json::optional("via", &Health::via), json::required("speed", &Health::speed),
    json::optional("rtt", &Health::rtt), json::required("net", &Health::net), json::optional("cc", &Health::cc),
    json::required("h", &Health::h), json::required("n", &Health::n));

const auto triesKeys = json::table(json::required("b", &Tries::b), json::required("net", &Tries::net),
                                   json::optional("cc", &Tries::cc), json::required("h", &Tries::h),
                                   json::required("n", &Tries::n));

}  // namespace

std::string Entry::key() const { return joinKey({road, ok ? "true" : "false", err, t, net, cc}, h); }
Entry Entry::read(const json::Value& v) { return entryKeys.read(v); }
void Entry::write(json::Ordered& out) const { entryKeys.write(*this, out); }

// joinKey takes views, so the port's digits need a string that lives through the call. Port 443
// gives "443"; no port gives an empty part.
std::string Reach::key() const {
  const std::string p = port ? std::to_string(*port) : std::string();
  return joinKey({loc, direct, final, p, net, cc}, h);
}
Reach Reach::read(const json::Value& v) { return reachKeys.read(v); }
void Reach::write(json::Ordered& out) const { reachKeys.write(*this, out); }

std::string Funnel::key() const { return joinKey({e}, h); }
Funnel Funnel::read(const json::Value& v) { return funnelKeys.read(v); }
void Funnel::write(json::Ordered& out) const { funnelKeys.write(*this, out); }

// An absent optional and an empty one give the same key. For rtt and cc this cannot merge
// different records, since neither is empty when present.
std::string Health::key() const { return joinKey({road, orEmpty(via), speed, orEmpty(rtt), net, orEmpty(cc)}, h); }
Health Health::read(const json::Value& v) { return healthKeys.read(v); }
void Health::write(json::Ordered& out) const { healthKeys.write(*this, out); }

std::string Tries::key() const { return joinKey({b, net, orEmpty(cc)}, h); }
Tries Tries::read(const json::Value& v) { return triesKeys.read(v); }
void Tries::write(json::Ordered& out) const { triesKeys.write(*this, out); }

}  // namespace wren::RoadReport
