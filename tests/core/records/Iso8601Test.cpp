/*
 * Pins down the text form of UTC instants in both directions: what the parser accepts, and what
 * the formatter writes. One table drives the parser, with an empty optional standing for refusal,
 * and shows that offsets are folded into UTC and that the result has to stay within years 0000 to
 * 9999. The second test covers the formatter, then feeds its output back into the parser and the
 * parser's results back into the formatter.
 */
#include "core/records/Iso8601.h"

#include <gtest/gtest.h>

namespace wren {
namespace iso8601Test {
namespace {

using namespace std::chrono;

TEST(Iso8601, ParsesInternetDateTimes) {
  // Rows that name this instant with different offsets show the offset being subtracted: 02:00 at
  // +02:00 is 00:00 UTC, and 19:30 on 31 May at -04:30 is 24:00, which is midnight on 1 June.
  const sys_seconds june = sys_days{2027y / June / 1};
  struct Case {
    const char* text;
    std::optional<sys_seconds> at;
  } cases[] = {
      {"2027-06-01T00:00:00Z", june},
      {"2027-06-01T02:00:00+02:00", june},
      {"2027-05-31T19:30:00-04:30", june},
      {"2027-06-01T00:00:00+00:00", june},
      {"2027-06-01T00:00:00-00:00", june},
      {"1970-01-01T00:00:00Z", sys_seconds{}},
      {"1969-12-31T23:59:59Z", sys_seconds{seconds{-1}}},
      {"2024-02-29T12:00:00Z", sys_days{2024y / February / 29} + 12h},
      {"2000-02-29T00:00:00Z", sys_days{2000y / February / 29}},
      {"9999-12-31T23:59:59Z", sys_days{9999y / December / 31} + 23h + 59min + 59s},
      {"0000-01-01T00:00:00Z", sys_days{0y / January / 1}},
      {"0000-01-01T00:30:00+00:30", sys_days{0y / January / 1}},
      {"9999-12-31T23:30:00-00:29", sys_days{9999y / December / 31} + 23h + 59min},
      // The offset carries these out of the years the text form holds.
      {"0000-01-01T00:30:00+01:00", std::nullopt},
      {"0000-01-01T00:00:00+00:01", std::nullopt},
      {"9999-12-31T23:30:00-00:30", std::nullopt},
      {"9999-12-31T23:59:59-23:59", std::nullopt},
      {"2027-06-01T00:00:00.000Z", std::nullopt},
      {"2027-06-01T00:00:00", std::nullopt},
      {"2027-06-01 00:00:00Z", std::nullopt},
      {"2027-06-01t00:00:00Z", std::nullopt},
      {"2027-06-01T00:00:00z", std::nullopt},
      {"2027-06-01T00:00:00+0200", std::nullopt},
      {"2027-06-01T00:00:00+02", std::nullopt},
      {"2027-06-01T00:00:00+24:00", std::nullopt},
      {"2027-06-01T00:00:00+02:60", std::nullopt},
      {"2027-06-01T24:00:00Z", std::nullopt},
      {"2027-06-01T00:60:00Z", std::nullopt},
      {"2016-12-31T23:59:60Z", std::nullopt},
      {"2027-13-01T00:00:00Z", std::nullopt},
      {"2027-00-01T00:00:00Z", std::nullopt},
      {"2027-04-31T00:00:00Z", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"1900-02-29T00:00:00Z", std::nullopt},
      {"27-06-01T00:00:00Z", std::nullopt},
      {"2027-6-01T00:00:00Z", std::nullopt},
      {"+2027-06-01T00:00:00Z", std::nullopt},
      {"2027-06-01T00:00:00Z ", std::nullopt},
      {"2027-06-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(iso8601::parse(c.text), c.at) << c.text;
}

TEST(Iso8601, FormatsUtcWholeSecondsAndRoundTrips) {
  EXPECT_EQ(iso8601::format(sys_seconds{}), "1970-01-01T00:00:00Z");
  EXPECT_EQ(iso8601::format(floor<seconds>(sys_days{2027y / June / 1} + 999ms)), "2027-06-01T00:00:00Z");
  // This instant lies half a second before the epoch. Rounding down gives -1 s, which is 23:59:59;
  // cutting toward zero would give 0 and print 1970.
  EXPECT_EQ(iso8601::format(floor<seconds>(system_clock::time_point{sys_days{1969y / December / 31}} + 23h + 59min +
                                           59s + 500ms)),
            "1969-12-31T23:59:59Z");
  EXPECT_EQ(iso8601::format(sys_days{0y / January / 1}), "0000-01-01T00:00:00Z");
  EXPECT_EQ(iso8601::format(sys_days{2024y / February / 29} + 7h + 8min + 9s), "2024-02-29T07:08:09Z");
  // Year 10000 needs five digits, so the formatter answers with an empty string.
  EXPECT_EQ(iso8601::format(sys_days{year{10000} / 1 / 1}), "");
  // 253402300799 is 9999-12-31T23:59:59Z, the last second the form can hold.
  for (auto t : {sys_seconds{seconds{1781000000}}, sys_seconds{seconds{0}}, sys_seconds{seconds{253402300799}}}) {
    EXPECT_EQ(iso8601::parse(iso8601::format(t)), t);
  }
  // Whatever parses formats again, at the edges of the years too.
  for (const char* text : {"0000-01-01T00:59:00+00:59", "9999-12-31T00:00:00-23:59", "0001-01-01T00:00:00+23:59"}) {
    // The offsets move these to 0000-01-01T00:00:00Z, 9999-12-31T23:59:00Z and
    // 0000-12-31T00:01:00Z, all still inside the range.
    auto t = iso8601::parse(text);
    ASSERT_TRUE(t) << text;
    EXPECT_NE(iso8601::format(*t), "") << text;
  }
}

}  // namespace
}  // namespace iso8601Test
}  // namespace wren
