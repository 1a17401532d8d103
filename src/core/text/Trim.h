#pragma once
// The narrower trimming rules of the record readers and tools. They differ on purpose: each caller
// names the one its format promises, so a reader never strips more (or less) than its peer expects.
// The widest rule, white space and line breaks, is unicode::trim (Unicode.h).

#include <string_view>

namespace wren::text {

/// Removes ASCII spaces (U+0020) and tabs (U+0009) at both ends; nothing else.
std::string_view trimSpacesTabs(std::string_view s);

/// Removes the blanks at both ends: the tab and every Unicode space separator (general category Zs:
/// U+0020, U+00A0, U+1680, U+2000..U+200A, U+202F, U+205F, U+3000). Line breaks stay. This is also
/// exactly Unicode white space without its line breaks.
std::string_view trimBlanks(std::string_view s);

/// Whether the code point is a tab or a Unicode space separator.
bool isBlank(char32_t c);

}  // namespace wren::text
