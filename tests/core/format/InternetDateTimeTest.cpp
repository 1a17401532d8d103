/*
 * Checks three parsers of internet date-times against one table: one demands a fraction of a
 * second, one refuses it, and the lenient one takes either form. Results are compared as
 * microsecond counts since the epoch, with the offset already applied. A second list holds texts
 * that even the lenient parser must turn down.
 */
#include "core/format/InternetDateTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace wren {
namespace internetDateTimeTest {
namespace {

using namespace std::chrono;
using internetDateTime::Time;

// Microseconds since the epoch, for tables.
constexpr long long at(int y, unsigned mo, unsigned d, int h, int mi, int s, long long micros = 0) {
  // The 60LL makes the time of day 64-bit before it is multiplied by a million. Dates before 1970
  // come out negative: 1969-12-31T23:59:59.5 is -86400000000 + 86399500000 = -500000.
  return duration_cast<microseconds>(sys_days(year(y) / month(mo) / day(d)).time_since_epoch()).count() +
         ((h * 60LL + mi) * 60 + s) * 1000000 + micros;
}

// Reduces a parse result to a plain count and keeps "no value" as such. The count is compared
// directly with at(), so Time has to tick in microseconds.
std::optional<long long> micros(const std::optional<Time>& t) {
  if (!t) return std::nullopt;
  return t->time_since_epoch().count();
}

// Each row fills exactly one of the two results, because a text either has a fraction or has none.
struct Case {
  const char* text;
  std::optional<long long> withFraction;
  std::optional<long long> withoutFraction;
};

TEST(InternetDateTime, TheStandardsExamplesAndTheServicesForms) {
  // An offset is subtracted: 16:39:57-08:00 is 00:39:57Z on the next day. Second 60 is accepted
  // and carries into the next minute, here the new year. Digits past the sixth are cut, not
  // rounded, so .123456789 gives 123456.
  const Case cases[] = {
      // RFC 3339's own examples, section 5.8.
      {"1985-04-12T23:20:50.52Z", at(1985, 4, 12, 23, 20, 50, 520000), std::nullopt},
      {"1996-12-19T16:39:57-08:00", std::nullopt, at(1996, 12, 20, 0, 39, 57)},
      {"1990-12-31T23:59:60Z", std::nullopt, at(1991, 1, 1, 0, 0, 0)},
      {"1990-12-31T15:59:60-08:00", std::nullopt, at(1991, 1, 1, 0, 0, 0)},
      {"1937-01-01T12:00:27.87+00:20", at(1937, 1, 1, 11, 40, 27, 870000), std::nullopt},
      // What the service sends: milliseconds and Z; the same time east of Greenwich.
      {"2026-01-01T12:00:00.250Z", at(2026, 1, 1, 12, 0, 0, 250000), std::nullopt},
      {"2026-01-01T14:30:00.250+02:30", at(2026, 1, 1, 12, 0, 0, 250000), std::nullopt},
      {"2026-01-01T12:00:00Z", std::nullopt, at(2026, 1, 1, 12, 0, 0)},
      // Lower-case separators, a one-digit fraction, nanoseconds cut to microseconds, a leap day.
      {"2026-01-01t12:00:00.5z", at(2026, 1, 1, 12, 0, 0, 500000), std::nullopt},
      {"2026-01-01T12:00:00.123456789Z", at(2026, 1, 1, 12, 0, 0, 123456), std::nullopt},
      {"2024-02-29T00:00:00Z", std::nullopt, at(2024, 2, 29, 0, 0, 0)},
      {"1969-12-31T23:59:59.5Z", at(1969, 12, 31, 23, 59, 59, 500000), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(micros(internetDateTime::parseWithFraction(c.text)), c.withFraction) << c.text;
    EXPECT_EQ(micros(internetDateTime::parseWithoutFraction(c.text)), c.withoutFraction) << c.text;
    // With one result per row, the lenient parser must return whichever of the two is set.
    EXPECT_EQ(micros(internetDateTime::parseLenient(c.text)), c.withFraction ? c.withFraction : c.withoutFraction)
        << c.text;
  }
}

TEST(InternetDateTime, TextsThatAreNoInternetDateTime) {
  // Spaces around the text are not trimmed. Second 61 fails although 60 passes above, and hour 24
  // fails as well. 2025-02-29 has the right form but is no date, as 2025 is not a leap year.
  const char* rejected[] = {
      "", "now", "tomorrow", "soon", "null", "2026-01-01", "12:00:00Z", "2026-01-01 12:00:00Z",
      "2026-01-01T12:00:00",            // no zone
      "2026-01-01T12:00:00.Z",          // a point without digits
      "2026-01-01T12:00Z",              // no seconds
      "2026-1-01T12:00:00Z", "26-01-01T12:00:00Z", "2026-01-01T12:00:00+0200", "2026-01-01T12:00:00+02",
      "2026-13-01T12:00:00Z", "2026-00-10T12:00:00Z", "2025-02-29T12:00:00Z", "2026-04-31T12:00:00Z",
      "2026-01-01T24:00:00Z", "2026-01-01T12:60:00Z", "2026-01-01T12:00:61Z", "2026-01-01T12:00:00+24:00",
      "2026-01-01T12:00:00+02:60", " 2026-01-01T12:00:00Z", "2026-01-01T12:00:00Z ", "2026-01-01T12:00:00ZZ",
      "２０２６-01-01T12:00:00Z",        // full-width digits are not the form's digits
      "2026-01-01T12:00:00UTC", "2026-01-01T12:00:00.5",
  };
  for (const char* text : rejected) {
    EXPECT_FALSE(internetDateTime::parseLenient(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace internetDateTimeTest
}  // namespace wren
