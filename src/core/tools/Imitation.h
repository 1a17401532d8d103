#pragma once
// Junk-packet templates that make the tunnel's first packets look like common traffic. The tags are
// those of the tunnel library's I1..I5 parameters: <b 0x..> bytes, <r n> random bytes, <t> a time
// stamp, <rc n> random characters. This side only stores and forwards them.

#include <map>
#include <string>
#include <string_view>

namespace wren::Imitation {

/// A QUIC version 1 Initial packet of 1258 bytes: first byte 0xc3, version 1, 8-byte destination and
/// source connection ids, no token, length 1232, then 1232 random bytes.
inline constexpr std::string_view i1 = "<b 0xc30000000108><r 8><b 0x08><r 8><b 0x0044d0><r 1232>";
/// A DNS query (random id, recursion desired, one question) for the AAAA record of www.yahoo.com.
inline constexpr std::string_view i2 =
    "<r 2><b 0x0100000100000000000003777777057961686f6f03636f6d00001c0001>";
/// 64 random bytes.
inline constexpr std::string_view i3 = "<r 64>";
/// A time stamp and 32 random bytes.
inline constexpr std::string_view i4 = "<t><r 32>";
/// 40 random characters.
inline constexpr std::string_view i5 = "<rc 40>";

/// The obfuscation map to send: unchanged when the service sent a non-empty "i2".."i5" of its own;
/// otherwise "i1".."i5" set to the built-in templates, every other entry kept.
std::map<std::string, std::string> apply(std::map<std::string, std::string> obfuscation);

}  // namespace wren::Imitation
