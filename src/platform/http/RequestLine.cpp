/*
 * Byte-level filters for the text of a request head: names and methods are only tested, while
 * header values are also rewritten, so a caller must send the returned string, not its input.
 */
#include "platform/http/RequestLine.h"

#include <algorithm>

namespace wren::requestline {

bool validToken(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

bool validMethod(std::string_view method) { return validToken(method); }

bool validHeaderName(std::string_view name) {
  return validToken(name) && name.find(':') == std::string_view::npos;
}

std::optional<std::string> headerValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    // Breaks are dropped without a space: "a\r\nb" becomes "ab".
    if (c == '\r' || c == '\n') continue;
    if ((c < 0x20 && c != '\t') || c == 0x7F) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace wren::requestline
