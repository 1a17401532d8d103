#pragma once
// The device's X25519 key pair as the keychain keeps it: standard base64 texts of 44 characters.

#include <string>
#include <string_view>

namespace wren {

class Random;

namespace TunnelKeys {

/// 32 random bytes clamped as an X25519 scalar, in standard base64.
std::string newPrivateKey(Random& random);
/// The public key of a private-key text; empty when the text does not decode to 32 bytes.
std::string publicKey(std::string_view privateKey);

}  // namespace TunnelKeys
}  // namespace wren
