#pragma once
// The VPN-service simulator (tools/vpn-sim) as a test peer: a child process serving its sockets in a
// fresh temporary directory, and its control socket for saying what happens next.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/LocalPeers.h"
#include "support/TempDir.h"

namespace wren::test {

class VpnSimPeer {
 public:
  struct Options {
    /// Control commands applied before it serves.
    std::vector<std::string> commands;
    /// Make it treat every client as this user.
    std::optional<uid_t> pretendPeerUid;
  };

  /// Starts the simulator and waits (bounded) until its control socket answers; throws otherwise.
  explicit VpnSimPeer(Options options = {});
  ~VpnSimPeer();

  std::filesystem::path socketPath() const { return dir_.path() / "run" / "vpn-service.sock"; }
  std::filesystem::path controlPath() const { return dir_.path() / "run" / "control.sock"; }
  std::filesystem::path storeFile() const { return dir_.path() / "configurations.json"; }
  std::filesystem::path keychainDir() const { return dir_.path() / "keychain"; }
  static std::string keychainService() { return "test.wren.vpnsim"; }

  /// One control command and its answer line ("ok", ...); throws when the simulator does not answer
  /// within 5 s.
  std::string command(const std::string& line) const;
  /// Kills the simulator at once (SIGKILL), as a crash would.
  void kill();
  bool running() const { return child_ && child_->running(); }

  /// The simulator's executable in the build tree.
  static std::filesystem::path binary();

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
};

}  // namespace wren::test
