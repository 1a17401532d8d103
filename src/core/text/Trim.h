#pragma once
// The three trimming rules of the record readers and text tools. They differ on purpose: each caller
// names the one its format promises, so a reader never strips more (or less) than its peer expects.

#include <cstddef>
#include <string>
#include <string_view>

namespace wren::text {

/// Removes ASCII spaces (U+0020) and tabs (U+0009) at both ends; nothing else.
std::string_view trimSpacesTabs(std::string_view s);

/// Removes the blanks at both ends: the tab and every Unicode space separator (general category Zs,
/// which holds U+0020, U+00A0, U+1680, U+2000..U+200A, U+202F, U+205F and U+3000). Line breaks stay.
/// This is also exactly Unicode white space without its line breaks.
std::string_view trimBlanks(std::string_view s);

/// Removes Unicode white space at both ends, line breaks included (the blanks above plus
/// U+000A..U+000D, U+0085, U+2028 and U+2029).
std::string_view trimWhitespace(std::string_view s);

/// Whether the code point is Unicode white space (line breaks included).
bool isWhitespace(char32_t c);
/// Whether the code point is a tab or a Unicode space separator.
bool isBlank(char32_t c);

/// One UTF-8 sequence: its code point and byte length; a length of 0 marks a malformed sequence.
struct CodePoint {
  char32_t value;
  std::size_t length;
};
/// Decodes the sequence that starts at byte `at` (which must be inside `s`).
CodePoint decodeUtf8(std::string_view s, std::size_t at);

/// ASCII-only lower/upper casing; other bytes (UTF-8 sequences included) are left alone.
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);

}  // namespace wren::text
