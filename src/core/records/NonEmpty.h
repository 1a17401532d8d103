#pragma once
// The optional-text rule of the record readers: a text that is absent, empty, or exactly "null"
// (case-sensitive; some service fields carry the word) counts as absent. Nothing is trimmed.

#include <optional>
#include <string>

namespace wren {

std::optional<std::string> nonEmpty(const std::optional<std::string>& text);

}  // namespace wren
