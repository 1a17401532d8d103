#pragma once
// Internet date-times as the service writes them (RFC 3339): "2026-01-01T12:00:00.250Z",
// "1996-12-19T16:39:57-08:00". Two strict forms, one with a fraction of a second and one without,
// and the lenient reading that tries the first and then the second. Pure; any thread.

#include <chrono>
#include <optional>
#include <string_view>

namespace wren::internetDateTime {

/// A point in time to the microsecond; finer fractions are cut.
using Time = std::chrono::sys_time<std::chrono::microseconds>;

/// A full date, "T", a full time with a fraction of a second (at least one digit), and a zone: "Z" or
/// a sign with hours and minutes. "t" and "z" count as their capitals. A second of 60 (a leap second)
/// is the first second of the next minute. None when the text is not of that form or names no real
/// date, hour, minute or zone.
std::optional<Time> parseWithFraction(std::string_view text);
/// The same form without a fraction; a text with one is not of this form.
std::optional<Time> parseWithoutFraction(std::string_view text);
/// `parseWithFraction`, else `parseWithoutFraction`.
std::optional<Time> parseLenient(std::string_view text);

}  // namespace wren::internetDateTime
