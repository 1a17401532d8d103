#pragma once
// Text helpers shared by the road files of the API client.

#include <string>
#include <string_view>
#include <vector>

namespace wren::roadtext {

/// The pieces of `text` between the separators, empty ones dropped.
inline std::vector<std::string> pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace wren::roadtext
