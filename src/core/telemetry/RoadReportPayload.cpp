/*
 * Builds the JSON body of one report and the platform and version words that go into it. `payload`
 * takes records from the front of each list up to that list's limit, so list order decides what
 * goes now and what waits. A caller that removes accepted records from the ledger must pass the
 * same front part, not the whole lists. The version is checked inside `payload`, while the
 * platform is written as given and should already come from `platform`.
 */
#include "core/telemetry/RoadReportPayload.h"

#include <algorithm>

#include "core/telemetry/RoadReport.h"
#include "platform/json/KeyTable.h"

namespace wren::RoadReport {
namespace {

// With 70 entries and a limit of 60, the first 60 are written. An empty list leaves no member at
// all unless `evenWhenEmpty` is set, as for "roads", which then becomes an empty array.
template <class R>
void putFirst(json::Ordered& out, const char* name, const std::vector<R>& records, std::size_t most,
              bool evenWhenEmpty) {
  if (records.empty() && !evenWhenEmpty) return;
  json::Ordered& list = out[name];
  list = json::Ordered::array();
  const std::size_t n = std::min(records.size(), most);
  for (std::size_t i = 0; i < n; ++i) {
    json::Ordered one;
    records[i].write(one);
    list.push_back(std::move(one));
  }
}

bool isVersionPiece(std::string_view piece) {
  return !piece.empty() && piece.size() <= 4 &&
         std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

const std::set<std::string, std::less<>>& platforms() {
  static const std::set<std::string, std::less<>> names = {
      "android", "android_web", "android_tv", "ios", "macos", "macos_direct", "windows", "linux"};
  return names;
}

std::string_view platform(std::string_view configured, bool direct) {
  // Only the macOS direct edition has a name of its own; "linux" is reported as it stands.
  if (direct && configured == "macos") return "macos_direct";
  auto it = platforms().find(configured);
  // Returns the set's own string, not the argument, so the view stays valid after `configured` is
  // gone.
  return it == platforms().end() ? std::string_view("other") : std::string_view(*it);
}

std::string_view version(std::string_view text) {
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // "1.2.3" passes; "1..2" and "1." fail on an empty piece, "1.2.3.4.5" on the fifth. The result
    // is a view into `text` and lives no longer than it.
    if (++pieces > 4 || !isVersionPiece(piece)) return "";
    if (dot == std::string_view::npos) return text;
    start = dot + 1;
  }
}

Bytes payload(std::string_view platform, std::string_view version, const std::vector<Entry>& entries,
              const std::vector<Reach>& reach, const std::vector<Funnel>& funnel, const std::vector<Health>& health,
              const std::vector<Tries>& tries, std::optional<std::int64_t> raceGroup) {
  try {
    json::Ordered out = json::Ordered::object();
    out["p"] = std::string(platform);
    // The parameter hides the function of the same name, hence the qualified call.
    out["v"] = std::string(RoadReport::version(version));
    putFirst(out, "roads", entries, maxPerCall, true);
    putFirst(out, "reach", reach, maxReachPerCall, false);
    putFirst(out, "funnel", funnel, maxFunnelPerCall, false);
    putFirst(out, "health", health, maxHealthPerCall, false);
    putFirst(out, "tries", tries, maxTriesPerCall, false);
    // Only a single digit is reported; any other group is left out rather than clamped.
    if (raceGroup && *raceGroup >= 0 && *raceGroup <= 9) out["rg"] = *raceGroup;
    return toBytes(json::dump(out, json::Style::sorted));
  } catch (const json::Error&) {
    return toBytes("{}");
  }
}

}  // namespace wren::RoadReport
