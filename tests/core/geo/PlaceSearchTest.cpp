/*
 * Tests a forgiving search over places, from the bottom up. Texts are brought to a normal form, a
 * place's names are gathered in that form, a query is graded against them, and find sorts the
 * matches by grade, then by the caller's order, then by input order. Lower grades are better: 0
 * for the start of a name or of a word in it, 1 for a match inside, 2 for a typing error.
 */
#include "core/geo/PlaceSearch.h"

#include <gtest/gtest.h>

namespace wren {
namespace placeSearchTest {
namespace {

using Names = std::vector<std::string>;

TEST(PlaceSearch, NormalForm) {
  // Accents go, letters become lower case, and punctuation and white space turn into single spaces
  // with none at the ends. Letters and digits of other scripts stay, but their marks are folded
  // too, so "Ё" becomes "е".
  const std::pair<const char*, const char*> cases[] = {
      {" Côte d'Ivoire ", "cote d ivoire"}, {"São Paulo", "sao paulo"}, {"Zürich-Nord", "zurich nord"},
      {"!!!", ""},                           {"ÅLAND\tIslands\n", "aland islands"}, {"Москва", "москва"},
      {"Ёлки", "елки"},                      {"東京", "東京"},               {"R2-D2", "r2 d2"},
      {"١٢٣ abc", "١٢٣ abc"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(PlaceSearch::norm(in), out) << in;
}

TEST(PlaceSearch, NamesOfAPlace) {
  // Both spellings share one normal form and are kept once; the empty name is dropped.
  EXPECT_EQ(PlaceSearch::names(Names{"Zürich", "zurich", ""}, std::nullopt), Names{"zurich"});
  // A two-letter code adds itself, the English and Russian country names and then nicknames. The
  // Russian name has "и" for "й" because folding strips that mark as well.
  EXPECT_EQ(PlaceSearch::names(Names{"Zürich", "zurich", ""}, "ch"),
            (Names{"zurich", "ch", "switzerland", "швеицария", "swiss", "schweiz", "suisse"}));
  // A code of three letters adds nothing.
  EXPECT_EQ(PlaceSearch::names(Names{"Zürich"}, "che"), Names{"zurich"});
  // The given name equals the English country name, so it keeps its first place and is not
  // repeated.
  EXPECT_EQ(PlaceSearch::names(Names{"Lithuania"}, "LT"), (Names{"lithuania", "lt", "литва"}));
}

TEST(PlaceSearch, Grades) {
  struct Case {
    const char* query;
    Names names;
    std::optional<int> grade;
  };
  const Names germany{"germany", "de"};
  const Names uk{"united kingdom"};
  // A typing error is also forgiven in an unfinished word: "swtzer" is one letter short of
  // "switzer", the start of "switzerland". A query with an empty normal form gets grade 1 even
  // from a place without names, so it matches everything.
  const Case cases[] = {
      {"Ger", germany, 0},
      {"ERMA", germany, 1},
      {"germny", germany, 2},     // one letter missing
      {"gremany", germany, {}},   // a swap is two edits
      {"united k", uk, 0},
      {"kingdom", uk, 0},
      {"ted k", uk, 1},           // inside, across the space
      {"kingdon", uk, 2},
      {"kingdom united", uk, {}},  // word order counts
      {"swtzer", Names{"switzerland"}, 2},
      {"netjer", Names{"netherlands"}, 2},
      {"jpan", Names{"japan"}, 2},
      {"jpn", Names{"japan"}, {}},  // typing errors only from four characters on
      {"", Names{}, 1},
      {"-", Names{}, 1},
      {"a", Names{}, {}},
      {"Сша", PlaceSearch::names(Names{}, "US"), 0},
      {"holland", PlaceSearch::names(Names{}, "NL"), 0},
      {"UAE", PlaceSearch::names(Names{}, "AE"), 0},
      {"uk", PlaceSearch::names(Names{}, "GB"), 0},
      {"uk", PlaceSearch::names(Names{}, "UA"), 0},  // Ukraine begins with it
      {"Германия", PlaceSearch::names(Names{}, "DE"), 0},
      {"германя", PlaceSearch::names(Names{}, "DE"), 2},
      {"Sao", Names{"são paulo"}, {}},  // only the query is folded: names arrive in normal form
      {"münchen", Names{"munchen"}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PlaceSearch::score(c.query, c.names), c.grade) << c.query;
}

TEST(PlaceSearch, OneEdit) {
  // Length differences are tried both ways round. The comparison goes by characters, not bytes:
  // "ё" and "е" differ in both of their UTF-8 bytes, yet count as one edit.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"abcd", "abcd", true}, {"abcd", "abxd", true},  {"abcd", "abd", true},   {"abd", "abcd", true},
      {"abcd", "abcde", true}, {"abcd", "bacd", false}, {"abcd", "ab", false},  {"", "a", true},
      {"", "", true},          {"a", "", true},         {"ab", "ba", false},    {"ёлка", "елка", true},
      {"éa", "ea", true},  // one user-perceived character differs
  };
  for (auto [a, b, ok] : cases) EXPECT_EQ(PlaceSearch::distanceAtMost1(a, b), ok) << a << " / " << b;
}

struct Place {
  std::string code;
  Names given;
};

std::vector<std::string> search(const std::vector<Place>& places, std::string_view query,
                                std::function<bool(const Place&, const Place&)> before = {}) {
  // Without a caller's order the comparison answers false, which makes equal grades tie and lets
  // input order show. The check on before is needed because calling an empty std::function throws.
  auto found = PlaceSearch::find<Place>(
      places, query, [](const Place& p) { return PlaceSearch::names(p.given, p.code); },
      [&](const Place& a, const Place& b) { return before ? before(a, b) : false; });
  std::vector<std::string> codes;
  for (auto& p : found) codes.push_back(p.code);
  return codes;
}

TEST(PlaceSearch, FindOrdersByGradeThenBeforeThenInput) {
  // The order of these rows matters: the expected lists below rely on it for ties.
  const std::vector<Place> fleet{
      {"NG", {"Nigeria"}},          {"DE", {"Germany", "Frankfurt"}}, {"GE", {"Georgia", "Tbilisi"}},
      {"GB", {"United Kingdom", "London"}}, {"UA", {"Ukraine", "Kyiv"}}, {"US", {"United States", "New York"}},
      {"CH", {"Switzerland", "Zürich"}}, {"NL", {"Netherlands", "Amsterdam"}}, {"BR", {"Brazil", "São Paulo"}},
      {"JP", {"Japan", "Tokyo"}},    {"AE", {"United Arab Emirates", "Dubai"}},
  };
  struct Case {
    const char* query;
    std::vector<std::string> codes;
  };
  // "ge" shows the grades at work: NG comes first in the input, but "nigeria" only contains the
  // query, so it follows DE and GE, which start with it. "-" has an empty normal form and returns
  // the whole fleet in input order.
  const Case cases[] = {
      {"ge", {"DE", "GE", "NG"}},            // prefixes in input order, then inside
      {"uk", {"GB", "UA"}},                  // nickname and English name, input order
      {"zurich", {"CH"}},                    // accents
      {"ZÜRICH", {"CH"}},
      {"sao", {"BR"}},
      {"токио", {}},                          // Russian names are countries', not cities'
      {"япония", {"JP"}},                     // Russian country name
      {"Нидерланды", {"NL"}},
      {"голландия", {"NL"}},
      {"amsterdm", {"NL"}},                   // one-edit typo in a city
      {"united", {"GB", "US", "AE"}},
      {"ch", {"CH", "DE"}},                   // the code, then inside "deutschland"
      {"emirates", {"AE"}},
      {"xyzzy", {}},
      {"-", {"NG", "DE", "GE", "GB", "UA", "US", "CH", "NL", "BR", "JP", "AE"}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(fleet, c.query), c.codes) << c.query;
  // A caller's order decides between equal grades.
  EXPECT_EQ(search(fleet, "ge", [](const Place& a, const Place& b) { return a.code > b.code; }),
            (std::vector<std::string>{"GE", "DE", "NG"}));
}

TEST(PlaceSearch, ItemWithoutNames) {
  // With no code and no names there is nothing to match, so only a query that is empty in normal
  // form finds it.
  std::vector<Place> none{{"", {}}};
  EXPECT_TRUE(search(none, "a").empty());
  EXPECT_EQ(search(none, "?!").size(), 1u);
}

}  // namespace
}  // namespace placeSearchTest
}  // namespace wren
