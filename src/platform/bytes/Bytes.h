#pragma once
// Byte strings and their text encodings: strict base64 (standard and URL-safe unpadded), lower-case
// hexadecimal, and the SHA-1 / SHA-256 / HMAC-SHA256 digests (OpenSSL).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

/// The bytes of a text, without copying.
inline ByteView asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
/// A text holding the given bytes unchanged (no UTF-8 check).
inline std::string asString(ByteView b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
inline Bytes toBytes(std::string_view s) { return {s.begin(), s.end()}; }

namespace base64 {
/// Standard alphabet (RFC 4648 §4) with "=" padding.
std::string encode(ByteView data);
/// Strict decoding of the standard alphabet: the length must be a multiple of 4, padding only at
/// the end, no white space, and the unused bits of the last group must be zero. Nothing on any fault.
std::optional<Bytes> decode(std::string_view text);
/// URL-safe alphabet (RFC 4648 §5) without padding.
std::string encodeUrl(ByteView data);
/// Strict decoding of the URL-safe alphabet without padding ("=" is refused, as is a length of 4n+1).
std::optional<Bytes> decodeUrl(std::string_view text);
}  // namespace base64

namespace hex {
/// Lower-case hexadecimal, two digits per byte.
std::string encode(ByteView data);
/// Hexadecimal of either case, an even number of digits; nothing on any other character.
std::optional<Bytes> decode(std::string_view text);
}  // namespace hex

namespace digest {
using Sha1 = std::array<std::uint8_t, 20>;
using Sha256 = std::array<std::uint8_t, 32>;
Sha1 sha1(ByteView data);
Sha256 sha256(ByteView data);
Sha256 hmacSha256(ByteView key, ByteView data);
}  // namespace digest

}  // namespace wren
