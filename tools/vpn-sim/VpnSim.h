#pragma once
// The simulated VPN service: configurations kept in a file, one scripted provider per start, status
// events to every client, and a control socket through which a test says what happens next.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wren::vpnsim {

struct Options {
  std::filesystem::path socketPath;
  /// Line-based control socket (see README.md); none when empty.
  std::filesystem::path controlPath;
  /// Where the configurations are kept (JSON); in memory only when empty.
  std::filesystem::path storeFile;
  /// Where the service's install state (installed or not, its version) is kept (JSON), read at the
  /// start before the commands and written whenever it changes; in memory only when empty.
  std::filesystem::path installFile;
  /// The shared keychain the provider writes records to (file back end); none when empty.
  std::filesystem::path keychainDir;
  std::string keychainService;
  /// Treat every client as running under this user (tests of the peer check); the real peer otherwise.
  std::optional<uid_t> pretendPeerUid;
  /// Control commands applied before serving.
  std::vector<std::string> commands;
};

class Sim {
 public:
  Sim(boost::asio::io_context& io, Options options);
  ~Sim();
  /// Binds both sockets and starts serving; throws std::exception when a socket cannot be made.
  void start();
  /// Applies one control command; returns "ok", a reply text, or "error <why>".
  std::string command(const std::string& line);
  /// Why serving ended early (a socket's accept loop failed); none while it serves or after a
  /// normal stop.
  std::optional<std::string> failure() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace wren::vpnsim
