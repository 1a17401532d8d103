/*
 * Checks the table of country centres from three sides. The first test fixes the set and order of
 * codes and the range of the values, the second compares chosen rows exactly and tries the
 * lookup's rules, and the third asks whether centres fall in a rough box around their country.
 */
#include "core/geo/CountryCentroids.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wren {
namespace countryCentroidsTest {
namespace {

// The literals are joined into one string, so every line but the last needs its closing space;
// without it "CA" and "CC" would become one key. The list is in alphabetical order, and the table
// must follow it.
constexpr const char* kKeys =
    "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BV BW BY BZ CA "
    "CC CD CF CG CH CI CK CL CM CN CO CR CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR "
    "GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY GZ HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT "
    "JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MG MH MK ML MM MN "
    "MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS "
    "PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY SZ TC TD TF TG TH TJ TK TL "
    "TM TN TO TR TT TV TW TZ UA UG US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW";

TEST(CountryCentroids, ExactlyTheListedKeysInOrder) {
  std::istringstream in(kKeys);
  std::vector<std::string> keys{std::istream_iterator<std::string>(in), {}};
  // Guards the list above against a slip; a new country needs a change to the list and to this
  // number.
  ASSERT_EQ(keys.size(), 244u);
  auto rows = CountryCentroids::rows();
  // Must stop the test on a mismatch, since the loop indexes rows by the position in keys.
  ASSERT_EQ(rows.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(rows[i].code, keys[i]);
    EXPECT_TRUE(CountryCentroids::coordinate(keys[i])) << keys[i];
    EXPECT_LE(std::abs(rows[i].lat), 90) << keys[i];
    EXPECT_LE(std::abs(rows[i].lon), 180) << keys[i];
  }
}

TEST(CountryCentroids, GivenRowsAndLookupRules) {
  struct Case {
    const char* code;
    double lat, lon;
  };
  // Numbers are compared exactly, so these must match the table to the last decimal.
  const Case rows[] = {
      {"AD", 42.55, 1.6},    {"GB", 55.38, -3.44},  {"gb", 55.38, -3.44},  {"Gb", 55.38, -3.44},
      {"DE", 51.17, 10.45},  {"US", 37.09, -95.71}, {"JP", 36.2, 138.25},  {"AU", -25.27, 133.78},
      {"BR", -14.24, -51.93}, {"SJ", 77.55, 23.67}, {"AQ", -75.25, -0.07}, {"FJ", -16.58, 179.41},
      {"WF", -13.77, -177.16}, {"AN", 12.23, -69.06}, {"GZ", 31.35, 34.31}, {"XK", 42.6, 20.9},
      {"ZW", -19.02, 29.15},
  };
  for (const auto& r : rows) EXPECT_EQ(CountryCentroids::coordinate(r.code), (Coordinate{r.lat, r.lon})) << r.code;
  // Letter case is ignored in a lookup, but spaces are not trimmed and "UK" is no alias for GB. AN
  // has a row while CW has none.
  for (const char* none : {" GB", "GB ", "", "UK", "SS", "AX", "CW"}) EXPECT_FALSE(CountryCentroids::coordinate(none)) << none;
}

TEST(CountryCentroids, ComputedCentresLieInTheirCountry) {
  // Rough boxes; countries across the antimeridian must not be averaged into the opposite hemisphere.
  struct Box {
    const char* code;
    double latMin, latMax, lonMin, lonMax;
  };
  // A plain average of longitudes 179 and -179 is 0, the wrong side of the globe; the boxes of RU,
  // NZ and TV would catch that. KI spans all longitudes, so only its latitude is tested.
  const Box boxes[] = {
      {"RU", 45, 75, 30, 180}, {"CA", 45, 75, -130, -60}, {"NZ", -48, -34, 166, 179}, {"FR", 42, 51, -5, 8},
      {"NO", 58, 71, 4, 31},   {"KI", -12, 5, -180, 180}, {"TV", -11, -5, 175, 180}, {"CL", -56, -17, -76, -66},
      {"ID", -11, 6, 95, 141},  {"US", 25, 50, -125, -67},
  };
  for (const auto& b : boxes) {
    auto c = CountryCentroids::coordinate(b.code);
    ASSERT_TRUE(c) << b.code;
    EXPECT_TRUE(c->lat >= b.latMin && c->lat <= b.latMax && c->lon >= b.lonMin && c->lon <= b.lonMax)
        << b.code << " " << c->lat << "," << c->lon;
  }
}

}  // namespace
}  // namespace countryCentroidsTest
}  // namespace wren
