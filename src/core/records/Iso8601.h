#pragma once
// Internet date-times (RFC 3339 profile of ISO 8601) without fractional seconds:
// "2027-06-01T00:00:00Z" or "2027-06-01T02:00:00+02:00". Parsing and formatting are independent of
// the process locale and time zone.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wren::iso8601 {

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC. Years outside 0000..9999 have no such form and give the empty
/// text. (A system_clock time point goes in as std::chrono::floor<std::chrono::seconds>(t).)
std::string format(std::chrono::sys_seconds t);

/// The instant a text names: full date with dashes, "T", full time with colons, then "Z" or an
/// offset "+hh:mm" / "-hh:mm". Nothing for any other form: fractional seconds, a missing zone, an
/// offset without its colon, lower-case "t"/"z", out-of-range fields (month 13, 31 April, 29
/// February outside leap years, hour 24, second 60, offset hour above 23), and an instant whose
/// offset moves it out of the years `format` writes (0000..9999 in UTC).
std::optional<std::chrono::sys_seconds> parse(std::string_view text);

}  // namespace wren::iso8601
