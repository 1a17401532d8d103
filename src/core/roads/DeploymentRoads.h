#pragma once
// Service values of the local deployment used by the roads (API host, pins, relay seeds). They
// move into the deployment unit once it exists; nothing else in the roads names them.

#include <array>
#include <string_view>

namespace wren::deployment {

inline constexpr std::string_view apiHost = "api.wren.test";
/// Key hashes of the service's certificate chain. Placeholders until the loopback service simulator
/// has its own chain; until then only tests that bring their own pin set reach a pinned host.
inline constexpr std::array<std::string_view, 5> apiPins = {
    "wPok+VArFAEFguLtLucBvaMh29V3roMpyshph8xHo7o=", "m7NGV25CSRR9DTnd+nnjdngaBzQ0D46WSNpIZKysA8c=",
    "pkVkMvJPqnItqGqj2AHKR3FjGUfNRuB77hsgt+oEj+A=", "TdJmqlPLdBFGpOZc5PL0dzt4FUmt8+RmOCWtWHRqSt4=",
    "5i4uxFo/N2SRs9kDVbV4H8BfyCMqpBMfqLOAsxPrq5k="};
inline constexpr std::string_view apiPinsExpire = "2027-06-01T00:00:00Z";

}  // namespace wren::deployment
