#include "core/tools/Imitation.h"

#include <array>
#include <utility>

namespace wren::Imitation {

std::map<std::string, std::string> apply(std::map<std::string, std::string> obfuscation) {
  // "i1" alone is not the service's own set: a lone i1 would leave the later packets unshaped.
  for (const char* key : {"i2", "i3", "i4", "i5"}) {
    auto it = obfuscation.find(key);
    if (it != obfuscation.end() && !it->second.empty()) return obfuscation;
  }
  const std::array<std::pair<const char*, std::string_view>, 5> templates{
      {{"i1", i1}, {"i2", i2}, {"i3", i3}, {"i4", i4}, {"i5", i5}}};
  for (const auto& [key, text] : templates) obfuscation[key] = std::string(text);
  return obfuscation;
}

}  // namespace wren::Imitation
