/*
 * Returns the given text unchanged or drops it; "Null" and " " pass.
 */
#include "core/records/NonEmpty.h"

namespace wren {

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty() || *text == "null") return std::nullopt;
  return text;
}

}  // namespace wren
