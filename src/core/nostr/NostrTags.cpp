/*
 * Checks the shape of an event's tags and looks up a name and value pair in them.
 */
#include "core/nostr/NostrTags.h"

#include <nlohmann/json.hpp>

namespace wren::nostrtags {

bool wellFormed(const json::Value& tags) {
  if (!tags.is_array()) return false;
  for (const auto& t : tags) {
    if (!t.is_array()) return false;
    for (const auto& item : t)
      if (!item.is_string()) return false;
  }
  return true;
}

// An item that is not a string would make `get_ref` throw, hence the shape check first.
bool has(const json::Value& tags, std::string_view name, std::string_view value) {
  for (const auto& t : tags)
    if (t.size() >= 2 && t[0].get_ref<const std::string&>() == name && t[1].get_ref<const std::string&>() == value)
      return true;
  return false;
}

}  // namespace wren::nostrtags
