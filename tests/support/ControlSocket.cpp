/*
 * Sends one line over a fresh Unix stream connection and returns the first line of the answer
 * without its newline. A failed connect, a short send, or an answer that stops before a newline
 * all give nullopt.
 */
#include "support/ControlSocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace wren::test {

std::optional<std::string> exchangeLine(const std::filesystem::path& path, const std::string& line,
                                        std::chrono::seconds limit) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  // The limit bounds each blocking send or recv, not the exchange as a whole.
  timeval tv{static_cast<time_t>(limit.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::optional<std::string> out;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string msg = line + "\n";
    // With MSG_NOSIGNAL a peer that has already closed causes an error here instead of a SIGPIPE
    // that would end the test process.
    if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(msg.size())) {
      std::string answer;
      char buf[4096];
      // Read in blocks: answers such as a request log run to megabytes.
      while (answer.size() < (64u << 20)) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
        if (auto nl = answer.find('\n'); nl != std::string::npos) {
          out = answer.substr(0, nl);
          break;
        }
      }
    }
  }
  ::close(fd);
  return out;
}

}  // namespace wren::test
