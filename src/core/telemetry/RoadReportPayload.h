#pragma once
// The body of a road report: one batch of the ledger as a JSON object, members sorted by name in
// every object, no white space, UTF-8. With the rules that name the reporting platform and check
// the version text it carries. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry/RoadReportRecords.h"
#include "platform/bytes/Bytes.h"

namespace wren::RoadReport {

/// The platform names a report may carry.
const std::set<std::string, std::less<>>& platforms();

/// The report's platform name: the direct edition of "macos" is "macos_direct"; any other name in
/// `platforms()` stands as it is (so a Linux client, direct or not, reports "linux"); anything else
/// is "other".
std::string_view platform(std::string_view configured, bool direct);

/// `text` when it is 1 to 4 dot-separated pieces of 1 to 4 ASCII digits each; otherwise "".
std::string_view version(std::string_view text);

/// The body: "p", "v" (checked by `version`) and "roads" always (the first 60 entries, also when
/// empty); "reach" (first 30), "funnel" (first 40), "health" (first 60) and "tries" (first 60) only
/// when not empty; "rg" only for a race group from 0 to 9. "{}" when it cannot be written.
Bytes payload(std::string_view platform, std::string_view version, const std::vector<Entry>& entries,
              const std::vector<Reach>& reach, const std::vector<Funnel>& funnel, const std::vector<Health>& health,
              const std::vector<Tries>& tries, std::optional<std::int64_t> raceGroup);

}  // namespace wren::RoadReport
