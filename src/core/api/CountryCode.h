#pragma once
// The one check a country code passes before it goes into a request path or query ("/v1/local/DE",
// "/v1/fleet?cc=DE", "&cc=DE"): exactly two ASCII letters, nothing else. A code that fails is left
// out of the request rather than sent, so outside text can never change a path or add a parameter.

#include <optional>
#include <string>
#include <string_view>

namespace wren::CountryCode {

/// True for exactly two characters, each A-Z or a-z.
bool valid(std::string_view code);
/// The code as given when `valid`, nothing otherwise (no case change: the text goes out as it is).
std::optional<std::string> checked(std::optional<std::string_view> code);

}  // namespace wren::CountryCode
