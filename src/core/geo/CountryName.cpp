#include "core/geo/CountryName.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/text/AppLanguage.h"
#include "core/text/Unicode.h"

namespace wren {

std::optional<std::string> regionName(std::string_view code, std::string_view locale) {
  // Region codes are two letters or three digits; anything else has no name (and must not be parsed
  // as a locale identifier of its own).
  bool letters = code.size() == 2, digits = code.size() == 3;
  for (char ch : code) {
    bool alpha = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    bool digit = ch >= '0' && ch <= '9';
    letters = letters && alpha;
    digits = digits && digit;
  }
  if (!letters && !digits) return std::nullopt;
  std::string id = "und_" + unicode::upper(code);
  icu::Locale region(id.c_str());
  icu::Locale display(std::string(locale).c_str());
  icu::UnicodeString name;
  region.getDisplayCountry(display, name);
  std::string out;
  name.toUTF8String(out);
  // ICU answers an unknown region with its code.
  if (out.empty() || out == unicode::upper(code)) return std::nullopt;
  return out;
}

std::string countryName(std::string_view code, std::string_view locale) {
  auto name = regionName(code, locale);
  return name ? *name : std::string(code);
}

std::string countryName(std::string_view code) { return countryName(code, AppLanguage::current()); }

}  // namespace wren
