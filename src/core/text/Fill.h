#pragma once
// Filling the numbered placeholders "{0}", "{1}", ... of a template in one pass.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace wren {

/// Replaces every placeholder "{i}" of `templ` whose index i is below `values.size()` by `values[i]`,
/// scanning the template once from left to right. Inserted values are never scanned again, so a value
/// that itself contains "{1}" (a name supplied by the service, say) arrives verbatim. A placeholder
/// whose index has no value, a leading zero ("{01}") or no closing brace stays as it is; a placeholder
/// may occur any number of times. Pure; any thread.
std::string fill(std::string_view templ, std::span<const std::string_view> values);
std::string fill(std::string_view templ, std::span<const std::string> values);
inline std::string fill(std::string_view templ, std::initializer_list<std::string_view> values) {
  return fill(templ, std::span<const std::string_view>(values.begin(), values.size()));
}

}  // namespace wren
