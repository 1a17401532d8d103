#pragma once
// Settings of the provider's own that travel in the obfuscation map beside the tunnel keys, and the
// few decisions the provider reads from that map. A malformed value counts as unset.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wren::BehaviourKnobs {

using Map = std::map<std::string, std::string>;

/// The knob keys, in the order the configuration text writes them.
inline constexpr std::array<std::string_view, 13> keys = {"header_protection_key",
                                                          "content_padding_addition",
                                                          "rekey_after_time",
                                                          "rekey_timeout",
                                                          "reject_after_time",
                                                          "keepalive_timeout",
                                                          "max_handshake_attempts",
                                                          "random_trailers",
                                                          "disable_cookies",
                                                          "data_jitter_ms",
                                                          "rtp_front",
                                                          "stun_keep",
                                                          "stun_key"};

/// The knobs of `map` whose value is present and not empty.
Map pick(const Map& map);
/// The "s4" value: its last "-"-separated piece (empty pieces dropped), trimmed of spaces and tabs,
/// as a decimal integer with an optional sign; nothing when missing or not an integer.
std::optional<std::int64_t> s4(const Map& map);
/// "s4" is at least 12 and "header_protection_key" is set (not empty).
bool hasFrontRoom(const Map& map);
/// "stun_keep" (trimmed of spaces and tabs) when it reads as 1..60, "rtp_front" is exactly "true"
/// and the map has front room; else nothing.
std::optional<std::int64_t> callCheckSeconds(const Map& map);
/// "stun_key" when `callCheckSeconds` gives a value and the key is 16..128 hexadecimal digits, an
/// even number of them; else nothing.
std::optional<std::string> callCheckKey(const Map& map);

}  // namespace wren::BehaviourKnobs
