#pragma once
// The one check of what may go into the text of an HTTP/1.1 request, shared by every request
// writer (the URL session's and the relay's), so no caller's text can add a line or end the head.

#include <optional>
#include <string>
#include <string_view>

namespace wren::requestline {

/// A method or request target: at least one visible ASCII character, nothing else.
bool validToken(std::string_view text);
/// A method: as `validToken`.
bool validMethod(std::string_view method);
/// A header name: as `validToken`, without ":".
bool validHeaderName(std::string_view name);
/// A header value as it goes on the wire: CR and LF removed (a value folded over lines becomes one
/// line); nothing when another control character (NUL, ESC, DEL, ...) is left. Horizontal tab stays.
std::optional<std::string> headerValue(std::string_view value);
/// Whether `headerValue` accepts `value`.
inline bool validHeaderValue(std::string_view value) { return headerValue(value).has_value(); }

}  // namespace wren::requestline
