#include "core/text/Trim.h"

#include "core/text/Unicode.h"

namespace wren::text {
namespace {

template <class Pred>
std::string_view trimWith(std::string_view s, Pred pred) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t at = begin;
    if (!pred(unicode::next(s, at))) break;
    begin = at;
  }
  // Walk forward remembering where the last run of trimmable characters began: UTF-8 is not safe to
  // decode backwards without re-synchronising, and a forward walk stays simple.
  std::size_t end = s.size();
  std::size_t runStart = std::string_view::npos;
  for (std::size_t at = begin; at < s.size();) {
    std::size_t here = at;
    bool trimmable = pred(unicode::next(s, at));
    if (!trimmable) runStart = std::string_view::npos;
    else if (runStart == std::string_view::npos) runStart = here;
  }
  if (runStart != std::string_view::npos) end = runStart;
  return s.substr(begin, end - begin);
}

}  // namespace

bool isBlank(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trimSpacesTabs(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::string_view trimBlanks(std::string_view s) { return trimWith(s, isBlank); }

}  // namespace wren::text
