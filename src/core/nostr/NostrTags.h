#pragma once
// The "tags" member of a Nostr event as the inbox and the mirror read it.

#include <string_view>

#include "platform/json/Json.h"

namespace wren::nostrtags {

/// An array whose every element is an array of strings (the only shape either reader accepts).
bool wellFormed(const json::Value& tags);
/// Some tag of at least two elements is `name` followed by `value` (shorter tags are skipped).
/// `tags` must be well formed.
bool has(const json::Value& tags, std::string_view name, std::string_view value);

}  // namespace wren::nostrtags
