#pragma once
// The forgiving search behind the locations search field: any letter case, with or without accents,
// English, Russian or the interface language, two-letter codes, nicknames, and one typing error from
// four characters on. Grades: 0 a name or one of its words begins with the query, 1 the query occurs
// inside a name, 2 one edit away from the start of a word.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wren {

class PlaceSearch {
 public:
  /// Lower-cased, diacritics folded, every character that is no letter, mark or decimal digit turned
  /// into a space, words joined by single spaces. Pure; any thread.
  static std::string norm(std::string_view text);
  /// The search names of one place: the given names, then for a two-letter code the code upper-cased,
  /// its English and Russian names and its nicknames; all in normal form, empty and repeated ones dropped.
  static std::vector<std::string> names(std::span<const std::string> given, std::optional<std::string_view> code);
  /// The grade of a place for a query (normalised here) over its search names (already normal); 1 for
  /// a query without letters or digits; nothing when the place does not match.
  static std::optional<int> score(std::string_view query, std::span<const std::string> names);
  /// Whether two texts are at most one insertion, deletion or substitution apart (user-perceived
  /// characters).
  static bool distanceAtMost1(std::string_view a, std::string_view b);
  /// The nicknames of a two-letter code (upper case), in table order.
  static std::span<const std::string_view> nicknames(std::string_view code);

  /// The matching items, lower grade first; equal grades ordered by `before`, then by input position.
  /// `namesOf` is called once per item. Pure apart from the callbacks; any thread.
  template <class T, class NamesOf, class Before>
  static std::vector<T> find(std::span<const T> items, std::string_view query, NamesOf&& namesOf, Before&& before) {
    struct Graded {
      int grade;
      std::size_t index;
    };
    std::vector<Graded> graded;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::vector<std::string> n = namesOf(items[i]);
      if (auto g = score(query, n)) graded.push_back({*g, i});
    }
    std::stable_sort(graded.begin(), graded.end(), [&](const Graded& a, const Graded& b) {
      if (a.grade != b.grade) return a.grade < b.grade;
      if (before(items[a.index], items[b.index])) return true;
      if (before(items[b.index], items[a.index])) return false;
      return a.index < b.index;
    });
    std::vector<T> out;
    out.reserve(graded.size());
    for (const auto& g : graded) out.push_back(items[g.index]);
    return out;
  }
};

}  // namespace wren
