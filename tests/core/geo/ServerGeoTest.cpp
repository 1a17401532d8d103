/*
 * Checks the order in which a server's position is settled: its own coordinates, then a table of
 * cities, then one of countries, and otherwise no value. One table of cases walks through these
 * steps.
 */
#include "core/geo/ServerGeo.h"

#include <gtest/gtest.h>

namespace wren {
namespace serverGeoTest {
namespace {

TEST(ServerGeo, OwnCoordinatesThenCityThenCountry) {
  using O = std::optional<double>;
  struct Case {
    const char* city;
    const char* country;
    O lat, lon;
    std::optional<Coordinate> expected;
  };
  // Own coordinates count only if both are given and not both zero: 0, 10 is kept, while 0, 0 and
  // -0, 0 fall through to the city. A known city wins even if the country disagrees, as London
  // with US shows. City names ignore case and accents but are not trimmed. Countries match by code
  // or name.
  const Case cases[] = {
      {"Vilnius", "LT", 54.7, 25.3, Coordinate{54.7, 25.3}},
      {"Vilnius", "LT", 0.0, 0.0, Coordinate{54.69, 25.28}},
      {"Vilnius", "LT", -0.0, 0.0, Coordinate{54.69, 25.28}},
      {"Nowhere", "XX", 0.0, 10.0, Coordinate{0, 10}},
      {"Vilnius", "LT", 54.7, O{}, Coordinate{54.69, 25.28}},
      {"São Paulo", "BR", O{}, O{}, Coordinate{-23.55, -46.63}},
      {"ZÜRICH", "", O{}, O{}, Coordinate{47.38, 8.54}},
      {"Frankfurt am Main", "DE", O{}, O{}, Coordinate{51.2, 10.4}},
      {"London", "US", O{}, O{}, Coordinate{51.51, -0.13}},
      {"Nowhere", "de", O{}, O{}, Coordinate{51.2, 10.4}},
      {"Nowhere", "usa", O{}, O{}, Coordinate{39.8, -98.6}},
      {"Nowhere", "United States of America", O{}, O{}, Coordinate{39.8, -98.6}},
      {"Nowhere", "UNITED STATES OF AMERICA", O{}, O{}, Coordinate{39.8, -98.6}},
      {"Nowhere", "Germany", O{}, O{}, Coordinate{51.2, 10.4}},
      {"Nowhere", "uk", O{}, O{}, Coordinate{54, -2}},
      {"Nowhere", "UK", O{}, O{}, Coordinate{54, -2}},
      {"Nowhere", "XX", O{}, O{}, std::nullopt},
      {"Nowhere", "", O{}, O{}, std::nullopt},
      {"", "Atlantis", O{}, O{}, std::nullopt},
      {" London", "", O{}, O{}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ServerGeo::coordinate(c.city, c.country, c.lat, c.lon), c.expected) << c.city << "/" << c.country;
}

}  // namespace
}  // namespace serverGeoTest
}  // namespace wren
