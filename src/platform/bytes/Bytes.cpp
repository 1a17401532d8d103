/*
 * Converts bytes to and from base64 and hexadecimal text, and computes digests through OpenSSL.
 * Both base64 variants share one encoder and one symbol decoder, told apart by an alphabet or a
 * flag; padding is handled around that decoder, which sees bare symbols. The decoders return
 * nothing on the first fault instead of a partial result.
 */
#include "platform/bytes/Bytes.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace wren {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(ByteView data, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu".
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  size_t rest = data.size() - i;
  if (rest == 1) {
    // A leftover byte sits at the top of the group as usual, so the low four bits of its second
    // symbol are zero: "M" becomes "TQ".
    std::uint32_t v = data[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

int valueOf(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

// Decodes unpadded symbols; refuses a dangling single symbol and non-zero unused bits.
std::optional<Bytes> decodeSymbols(std::string_view s, bool url) {
  // One symbol beyond whole groups carries 6 bits, too few for a byte.
  if (s.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(s.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = valueOf(c, url);
    if (v < 0) return std::nullopt;
    // At most 12 bits are still needed here, so the older ones shifted out of the 32 were already
    // written.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so that each byte string has one spelling: "TQ" decodes to "M",
  // while "TR" leaves a 1 and is refused.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

namespace base64 {
std::string encode(ByteView data) { return encodeWith(data, kStd, true); }
std::string encodeUrl(ByteView data) { return encodeWith(data, kUrl, false); }

std::optional<Bytes> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Strips at most two "="; a third stays in the text and is refused as a symbol without a value.
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  return decodeSymbols(text.substr(0, text.size() - pad), false);
}

std::optional<Bytes> decodeUrl(std::string_view text) { return decodeSymbols(text, true); }
}  // namespace base64

namespace hex {
std::string encode(ByteView data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (auto b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::optional<Bytes> decode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    // A pair gives the high digit first: "4f" is 4 and 15, hence 79.
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}
}  // namespace hex

namespace digest {
Sha1 sha1(ByteView data) {
  Sha1 out;
  SHA1(data.data(), data.size(), out.data());
  return out;
}
Sha256 sha256(ByteView data) {
  Sha256 out;
  SHA256(data.data(), data.size(), out.data());
  return out;
}
Sha256 hmacSha256(ByteView key, ByteView data) {
  Sha256 out;
  unsigned int len = 0;
  // An empty view may hold a null pointer, so an empty key is passed as this byte's address with
  // length zero.
  static const std::uint8_t empty = 0;
  if (!HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()), data.data(),
            data.size(), out.data(), &len) ||
      len != out.size())
    throw std::runtime_error("HMAC-SHA256 failed");
  return out;
}
}  // namespace digest

}  // namespace wren
