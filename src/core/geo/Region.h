#pragma once
// The five display regions the locations pages group countries into.

#include <array>
#include <optional>
#include <string_view>

namespace wren {

struct Region {
  enum Value : int { europe = 0, americas = 1, asiaPacific = 2, middleEastAfrica = 3, other = 4 };

  /// The region of a two-letter code, upper-cased first (no trimming); `other` for no code, an empty
  /// code or any code none of the four named regions holds. Any thread.
  static Value of(std::optional<std::string_view> code);
  /// The English label, shown through `L`: "Europe", "Americas", "Asia and Pacific", "Middle East and
  /// Africa", and "All" for `other`.
  static std::string_view label(Value region);
  /// The region of a raw value; nothing outside 0 to 4.
  static std::optional<Value> fromRaw(int raw);
  static constexpr std::array<Value, 5> allCases{europe, americas, asiaPacific, middleEastAfrica, other};
};

}  // namespace wren
