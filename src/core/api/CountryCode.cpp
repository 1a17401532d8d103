/*
 * Compares the length before the two characters, so an empty or short text is not indexed, and
 * tests plain ranges, so the locale plays no part.
 */
#include "core/api/CountryCode.h"

namespace wren::CountryCode {

namespace {
bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

bool valid(std::string_view code) { return code.size() == 2 && asciiLetter(code[0]) && asciiLetter(code[1]); }

std::optional<std::string> checked(std::optional<std::string_view> code) {
  if (!code || !valid(*code)) return std::nullopt;
  return std::string(*code);
}

}  // namespace wren::CountryCode
