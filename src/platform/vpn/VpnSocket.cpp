/*
 * Places the VPN-service socket, secures its directory, identifies the process at its other end
 * and converts JSON messages to and from length-prefixed frames. The functions keep no state
 * between calls, so the order is up to the caller: the directory is made private before a socket
 * is put in it, and a header goes through `bodyLength` before its body is read and given to
 * `parseBody`. Credentials that cannot be read travel as an empty optional, which both accept
 * checks refuse.
 */
#include "platform/vpn/VpnSocket.h"

#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace wren::VpnSocket {

std::filesystem::path defaultPath(std::string_view identifierPrefix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / identifierPrefix / socketName;
  return std::filesystem::path("/tmp") / (std::string(identifierPrefix) + "-" + std::to_string(::getuid())) /
         socketName;
}

void preparePrivateDirectory(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path());
  // Creating first and accepting EEXIST leaves no gap between a test and the creation; whatever
  // already stood there must pass the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + dir.string());
  }
  struct stat st {};
  // `lstat` describes a symbolic link itself, so a link to a directory fails the S_ISDIR test
  // instead of being followed.
  if (::lstat(dir.c_str(), &st) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot inspect " + dir.string());
  }
  if (!S_ISDIR(st.st_mode)) throw std::runtime_error(dir.string() + " is not a directory");
  if (st.st_uid != ::geteuid()) throw std::runtime_error(dir.string() + " belongs to another user");
  // The mask includes the setuid, setgid and sticky bits, so 02700 is reset just as 0755 is.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot restrict " + dir.string());
  }
}

std::optional<PeerCredentials> readPeerCredentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return PeerCredentials{cred.pid, cred.uid, cred.gid};
}

bool clientAccepts(const std::optional<PeerCredentials>& peer, uid_t self) {
  return peer && (peer->uid == self || peer->uid == 0);
}

bool serviceAccepts(const std::optional<PeerCredentials>& peer, uid_t self) { return peer && peer->uid == self; }

std::string frame(const json::Value& message) {
  std::string body = json::dump(message);
  if (body.size() > maxMessageBytes) throw std::length_error("VPN-service message above the size limit");
  auto n = static_cast<std::uint32_t>(body.size());
  std::string out;
  out.reserve(4 + body.size());
  // The highest byte goes first: a 300-byte body (0x012C) gets the header 00 00 01 2C.
  out.push_back(static_cast<char>(n >> 24));
  out.push_back(static_cast<char>(n >> 16));
  out.push_back(static_cast<char>(n >> 8));
  out.push_back(static_cast<char>(n));
  out += body;
  return out;
}

std::optional<std::uint32_t> bodyLength(const std::array<std::uint8_t, 4>& h) {
  std::uint32_t n = (std::uint32_t{h[0]} << 24) | (std::uint32_t{h[1]} << 16) | (std::uint32_t{h[2]} << 8) | h[3];
  if (n == 0 || n > maxMessageBytes) return std::nullopt;
  return n;
}

std::optional<json::Value> parseBody(std::string_view body) {
  std::optional<json::Value> out;
  try {
    // A valid array or number leaves `out` empty, so callers see the same result as for malformed
    // text.
    json::parse(body, [&](const json::Value& v) {
      if (v.is_object()) out = v;
    });
  } catch (const json::Error&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace wren::VpnSocket
