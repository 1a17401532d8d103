#pragma once
// Country names in the interface language.

#include <optional>
#include <string>
#include <string_view>

namespace wren {

/// The name of the region `code` in the interface language (`AppLanguage::current()`); `code`
/// unchanged, letter case included, when there is no name for it. No trimming or folding. Any thread.
std::string countryName(std::string_view code);
/// The same in the language or locale `locale` ("en_US", "ru_RU", "ru").
std::string countryName(std::string_view code, std::string_view locale);
/// The region's name in `locale`, or nothing when the locale data has none.
std::optional<std::string> regionName(std::string_view code, std::string_view locale);

}  // namespace wren
