#pragma once
// What both ends of the VPN-service socket share: where the socket lives, how its directory is made
// private, whose process is on the other end, and how a message is framed. The protocol itself is
// described in README.md beside this header.
//
// No Asio here: these are small functions on paths, descriptors and bytes, so the client, the
// simulator in tools/ and the tests use one implementation of each rule.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace wren::VpnSocket {

/// Version of the protocol in README.md; both ends exchange it first and refuse any other.
inline constexpr int protocolVersion = 1;
/// Largest message body either end accepts or sends (start options carry a plan of a few KiB).
inline constexpr std::size_t maxMessageBytes = 1 << 20;
/// Name of the socket inside its directory.
inline constexpr std::string_view socketName = "vpn-service.sock";

/// `$XDG_RUNTIME_DIR/<prefix>/vpn-service.sock`; when XDG_RUNTIME_DIR is unset or not absolute,
/// `/tmp/<prefix>-<uid>/vpn-service.sock`.
std::filesystem::path defaultPath(std::string_view identifierPrefix);

/// Makes the socket's directory (and its missing parents) and leaves it mode 0700. Throws
/// std::runtime_error when it exists but belongs to another user, is not a directory, or is a
/// symbolic link: a directory someone else controls could hold a socket that impersonates the service.
void preparePrivateDirectory(const std::filesystem::path& dir);

/// The credentials of the process on the other end of a Unix socket.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

/// Reads the peer's credentials of a connected Unix socket; nothing when they cannot be read.
/// Tests put another reader in its place to play a peer of another user.
using PeerCredentialsReader = std::function<std::optional<PeerCredentials>(int fd)>;
/// SO_PEERCRED.
std::optional<PeerCredentials> readPeerCredentials(int fd);

/// The client accepts a service of its own user or of root (a system-wide service).
bool clientAccepts(const std::optional<PeerCredentials>& peer, uid_t self);
/// The service accepts only clients of its own user.
bool serviceAccepts(const std::optional<PeerCredentials>& peer, uid_t self);

/// The 4-byte big-endian length followed by the message's compact JSON. Throws std::length_error
/// when the body would exceed maxMessageBytes.
std::string frame(const json::Value& message);
/// The body length a frame header announces; nothing when it is 0 or above maxMessageBytes.
std::optional<std::uint32_t> bodyLength(const std::array<std::uint8_t, 4>& header);
/// Parses a body into a JSON object; nothing when it is not one.
std::optional<json::Value> parseBody(std::string_view body);

}  // namespace wren::VpnSocket
