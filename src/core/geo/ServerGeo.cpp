/*
 * Finds a map position for a server by trying sources from the most to the least exact: the given
 * coordinates, the city table, then the country table. Cities are looked up by a lower-case name
 * without accents, countries by an upper-case code, and a country given by name is first turned
 * into its code through codeForName. The lookup maps are built from the constant arrays on first
 * use and only read afterwards.
 */
#include "core/geo/ServerGeo.h"

#include <string>
#include <unordered_map>

#include "core/geo/CountryName.h"
#include "core/text/Unicode.h"

namespace wren {
namespace {

struct Place {
  std::string_view key;
  Coordinate at;
};

constexpr Place kCities[] = {
    {"siauliai", {55.93, 23.31}},    {"vilnius", {54.69, 25.28}},      {"frankfurt", {50.11, 8.68}},
    {"chicago", {41.85, -87.65}},    {"tokyo", {35.69, 139.69}},       {"amsterdam", {52.37, 4.9}},
    {"london", {51.51, -0.13}},      {"paris", {48.86, 2.35}},         {"warsaw", {52.23, 21.01}},
    {"helsinki", {60.17, 24.94}},    {"stockholm", {59.33, 18.07}},    {"new york", {40.71, -74.01}},
    {"los angeles", {34.05, -118.24}}, {"dallas", {32.78, -96.8}},     {"miami", {25.76, -80.19}},
    {"singapore", {1.35, 103.82}},   {"toronto", {43.65, -79.38}},     {"zurich", {47.38, 8.54}},
    {"madrid", {40.42, -3.7}},       {"milan", {45.46, 9.19}},         {"istanbul", {41.01, 28.98}},
    {"riga", {56.95, 24.11}},        {"tallinn", {59.44, 24.75}},      {"sydney", {-33.87, 151.21}},
    {"sao paulo", {-23.55, -46.63}}, {"mumbai", {19.08, 72.88}},       {"hong kong", {22.32, 114.17}},
    {"seoul", {37.57, 126.98}},      {"dubai", {25.2, 55.27}},         {"kuala lumpur", {3.14, 101.69}},
};

constexpr Place kCountries[] = {
    {"LT", {55.2, 23.9}},  {"LV", {56.9, 24.6}},   {"EE", {58.6, 25}},     {"DE", {51.2, 10.4}},
    {"US", {39.8, -98.6}}, {"JP", {36.2, 138.3}},  {"NL", {52.1, 5.3}},    {"GB", {54, -2}},
    {"FR", {46.6, 2.2}},   {"PL", {51.9, 19.1}},   {"FI", {64, 26}},       {"SE", {62, 15}},
    {"NO", {61, 9}},       {"CH", {46.8, 8.2}},    {"AT", {47.5, 14.6}},   {"CZ", {49.8, 15.5}},
    {"ES", {40.4, -3.7}},  {"IT", {42.8, 12.6}},   {"TR", {39, 35.2}},     {"CA", {56.1, -106.3}},
    {"SG", {1.35, 103.8}}, {"HK", {22.3, 114.2}},  {"KR", {36.5, 127.9}},  {"IN", {21, 78}},
    {"AU", {-25.3, 133.8}}, {"BR", {-14.2, -51.9}}, {"AE", {24, 54}},      {"MY", {4.2, 101.9}},
    {"RO", {45.9, 25}},    {"UA", {48.4, 31.2}},
};

using Table = std::unordered_map<std::string, Coordinate>;

// The initialisation of a function-local static runs once even when several threads arrive
// together, so readers need no lock.
const Table& cities() {
  static const Table t = [] {
    Table m;
    for (const auto& c : kCities) m.emplace(c.key, c.at);
    return m;
  }();
  return t;
}

const Table& countries() {
  static const Table t = [] {
    Table m;
    for (const auto& c : kCountries) m.emplace(c.key, c.at);
    return m;
  }();
  return t;
}

// Maps lower-case English country names to codes, for the countries in kCountries only, so every
// code found here also has a coordinate. A country without an en_US name gets no entry from the
// loop.
const std::unordered_map<std::string, std::string>& codeForName() {
  static const std::unordered_map<std::string, std::string> t = [] {
    std::unordered_map<std::string, std::string> m;
    for (const auto& c : kCountries)
      if (auto name = regionName(c.key, "en_US")) m[unicode::lower(*name)] = std::string(c.key);
    // Written after the loop by plain assignment, so these aliases win over a generated name that
    // is the same.
    m["united states of america"] = "US";
    m["usa"] = "US";
    m["uk"] = "GB";
    return m;
  }();
  return t;
}

}  // namespace

std::optional<Coordinate> ServerGeo::coordinate(std::string_view city, std::string_view country,
                                                std::optional<double> latitude, std::optional<double> longitude) {
  // The pair (0, 0) counts as not given, but a single zero is a real position: latitude 0 with
  // longitude 103 is used as it is. No range is checked.
  if (latitude && longitude && !(*latitude == 0 && *longitude == 0)) return Coordinate{*latitude, *longitude};

  // The table's keys are folded already, so "Zürich" finds "zurich"; a stray space around the name
  // makes the lookup miss.
  if (auto it = cities().find(unicode::foldDiacritics(unicode::lower(city))); it != cities().end()) return it->second;

  bool twoChars = unicode::graphemeCount(country) == 2;
  std::string loweredCountry = unicode::lower(country);
  std::string code;
  if (twoChars) {
    code = unicode::upper(country);
  } else if (auto it = codeForName().find(loweredCountry); it != codeForName().end()) {
    code = it->second;
  }
  if (auto it = countries().find(code); it != countries().end()) return it->second;
  // Two characters may also be an alias and not a code: "uk" becomes "UK", which kCountries lacks,
  // then the name lookup gives "GB" and so (54, -2).
  if (twoChars) {
    if (auto named = codeForName().find(loweredCountry); named != codeForName().end())
      if (auto it = countries().find(named->second); it != countries().end()) return it->second;
  }
  return std::nullopt;
}

}  // namespace wren
