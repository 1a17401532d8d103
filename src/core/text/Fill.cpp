/*
 * Both span overloads share one scan that copies the text up to each brace, then adds either the
 * value or the brace itself.
 */
#include "core/text/Fill.h"

#include <charconv>

namespace wren {
namespace {

template <class Value>
std::string fillImpl(std::string_view templ, std::span<const Value> values) {
  std::string out;
  out.reserve(templ.size());
  std::size_t i = 0;
  while (i < templ.size()) {
    std::size_t open = templ.find('{', i);
    if (open == std::string_view::npos) break;
    out.append(templ, i, open - i);
    std::size_t close = open + 1;
    while (close < templ.size() && templ[close] >= '0' && templ[close] <= '9') ++close;
    std::size_t digits = close - open - 1;
    // "0" and "10" pass; an empty index and "01" do not, so "{}" and "{01}" stay in the text.
    bool canonical = digits > 0 && (digits == 1 || templ[open + 1] != '0');
    std::size_t index = 0;
    if (canonical && close < templ.size() && templ[close] == '}') {
      auto [ptr, ec] = std::from_chars(templ.data() + open + 1, templ.data() + close, index);
      // An index too large for size_t sets ec and is left as text, like one beyond the values.
      if (ec == std::errc() && index < values.size()) {
        out.append(values[index]);
        i = close + 1;
        continue;
      }
    }
    // Not a placeholder we can fill: keep the brace and go on just after it.
    out.push_back('{');
    // Going on right after the brace, not after the digits, lets "{{0}" become "{" followed by the
    // first value.
    i = open + 1;
  }
  if (i < templ.size()) out.append(templ, i);
  return out;
}

}  // namespace

std::string fill(std::string_view templ, std::span<const std::string_view> values) {
  return fillImpl(templ, values);
}

std::string fill(std::string_view templ, std::span<const std::string> values) { return fillImpl(templ, values); }

}  // namespace wren
