#pragma once
// Text rules the wire formats share: ASCII case for protocol names (header names, host names), and
// the strict UTF-8 check applied to text from peers and stores.

#include <string>
#include <string_view>

namespace wren::ascii {

/// `s` with A-Z mapped to a-z and every other byte unchanged (locale-independent).
std::string lower(std::string_view s);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
bool validUtf8(std::string_view s);

}  // namespace wren::ascii
