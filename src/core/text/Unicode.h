#pragma once
// Unicode helpers over UTF-8 text (ICU underneath, kept out of this header): the character classes,
// case mappings and foldings that the text lookup, place search and geography tables rely on.
// Every function is pure and may be called from any thread. Invalid UTF-8 reads as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wren::unicode {

/// Decodes the code point at `pos` and advances `pos` past it; invalid sequences give U+FFFD.
char32_t next(std::string_view text, std::size_t& pos);
/// Appends the UTF-8 form of `c`.
void append(std::string& out, char32_t c);

/// White space or a line break (the Unicode White_Space property: spaces, tab to carriage return,
/// next line, line and paragraph separators).
bool isSpace(char32_t c);
/// A decimal digit of any script (general category Nd).
bool isDecimalDigit(char32_t c);
/// A number of any kind: decimal digits of any script, letter-like numerals, fractions and other
/// numerals (general category N).
bool isNumber(char32_t c);
/// A letter (general category L).
bool isLetter(char32_t c);
/// A letter or a mark (general categories L and M).
bool isLetterOrMark(char32_t c);

/// `text` without white space and line breaks at either end.
std::string_view trim(std::string_view text);
/// The number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);
/// The byte offsets at which each grapheme cluster starts, followed by the text's length.
void graphemeBounds(std::string_view text, std::basic_string<std::size_t>& out);

/// Full Unicode lower-casing, independent of any locale.
std::string lower(std::string_view text);
/// Full Unicode upper-casing, independent of any locale.
std::string upper(std::string_view text);
/// `text` with its first user-perceived character upper-cased and the rest unchanged.
std::string capitalizeFirst(std::string_view text);
/// Removes diacritics: canonical decomposition, nonspacing marks dropped, recomposed. Letter case is kept.
std::string foldDiacritics(std::string_view text);

/// The plural category ("zero", "one", "two", "few", "many" or "other") that `count` takes in
/// `language` (a code such as "en", "ru" or "pt_BR"); "other" for a language without rules.
std::string pluralCategory(std::string_view language, double count);
/// The plural categories `language` uses for whole numbers and fractions, "other" always among them.
std::vector<std::string> pluralCategories(std::string_view language);

}  // namespace wren::unicode
