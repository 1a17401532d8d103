#pragma once
// Whole-text decimal integers, in the form the service's texts and user input use them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wren::text {

/// The whole text as a signed 64-bit decimal integer: an optional "+" or "-", then one or more ASCII
/// digits, nothing else (no blanks). Nothing when it does not read or does not fit.
std::optional<std::int64_t> parseDecimal(std::string_view s);

/// The decimal text of an integer (C locale whatever the process locale).
std::string decimal(std::int64_t v);

}  // namespace wren::text
