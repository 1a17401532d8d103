#include "core/text/Trim.h"

#include <cstdint>

namespace wren::text {
namespace {


// The start of the UTF-8 sequence that ends just before position `end`.
std::size_t lastStart(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  std::size_t steps = 0;
  while (i > 0 && (static_cast<std::uint8_t>(s[i]) & 0xC0) == 0x80 && steps < 3) {
    --i;
    ++steps;
  }
  return i;
}

template <class Pred>
std::string_view trimWith(std::string_view s, Pred pred) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    CodePoint d = decodeUtf8(s, begin);
    if (d.length == 0 || !pred(d.value)) break;
    begin += d.length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = lastStart(s, end);
    if (start < begin) break;
    CodePoint d = decodeUtf8(s, start);
    if (d.length == 0 || start + d.length != end || !pred(d.value)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

CodePoint decodeUtf8(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c0 = b(i);
  if (c0 < 0x80) return {c0, 1};
  std::size_t len = (c0 >> 5) == 0x6 ? 2 : (c0 >> 4) == 0xE ? 3 : (c0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {0, 0};
  char32_t cp = c0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  return {cp, len};
}

bool isBlank(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isWhitespace(char32_t c) {
  return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimSpacesTabs(std::string_view s) {
  return trimWith(s, [](char32_t c) { return c == U' ' || c == U'\t'; });
}

std::string_view trimBlanks(std::string_view s) { return trimWith(s, isBlank); }

std::string_view trimWhitespace(std::string_view s) { return trimWith(s, isWhitespace); }

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace wren::text
