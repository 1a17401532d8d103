#include "core/api/ApiOperations_p.h"

namespace wren::apiops {

namespace {

// The URL-query characters (RFC 3986 pchar plus "/" and "?") without the five that would let a value
// end itself or change meaning inside a query.
bool keptInQuery(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '\'': case '(': case ')':
    case '*': case ',': case ';': case ':': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string queryValue(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (keptInQuery(c)) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace wren::apiops
