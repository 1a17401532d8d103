/*
 * Runs the simulator as a child process and talks to it in single lines over its control socket.
 * The constructor builds the argument list, starts the child and pings until it answers. Sockets,
 * store, keychain and log share one temporary directory, and the destructor reads the log back
 * from there.
 */
#include "support/VpnSimPeer.h"

#include "support/ControlSocket.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace wren::test {

std::filesystem::path VpnSimPeer::binary() {
  const char* build = std::getenv("WREN_BUILD_DIR");
  return std::filesystem::path(build ? build : WREN_BUILD_TREE) / "tools" / "vpn-sim" / "wren-vpn-sim";
}

VpnSimPeer::VpnSimPeer(Options options) {
  std::vector<std::string> argv = {binary().string(),  "--socket",       socketPath().string(),
                                   "--control",        controlPath().string(), "--store",
                                   storeFile().string(), "--keychain-dir", keychainDir().string(),
                                   "--keychain-service", keychainService()};
  for (const auto& c : options.commands) {
    argv.push_back("--do");
    argv.push_back(c);
  }
  if (options.pretendPeerUid) {
    argv.push_back("--pretend-peer-uid");
    argv.push_back(std::to_string(*options.pretendPeerUid));
  }
  child_ = std::make_unique<Child>(argv, dir_.path() / "vpn-sim.log");
  // The sleeps alone add up to 5 s (1000 times 5 ms). The socket file may exist before anyone
  // answers on it, hence the ping, and a child that has exited ends the wait early.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(controlPath()) && exchangeLine(controlPath(), "ping") == "ok") return;
    if (!child_->running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  throw std::runtime_error("the VPN-service simulator did not come up (" + binary().string() + ")");
}

VpnSimPeer::~VpnSimPeer() {
  // The log is read after the child is dropped; dir_ is destroyed after this body, so the file is
  // still there.
  child_.reset();
  // Anything beyond its "ready" line (a sanitizer report, a failed command) belongs in the test's output.
  std::ifstream log(dir_.path() / "vpn-sim.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  if (text != "ready\n" && !text.empty()) std::fprintf(stderr, "vpn-sim log:\n%s\n", text.c_str());
}

std::string VpnSimPeer::command(const std::string& line) const {
  auto answer = exchangeLine(controlPath(), line);
  if (!answer) throw std::runtime_error("the VPN-service simulator did not answer \"" + line + "\"");
  return *answer;
}

void VpnSimPeer::kill() {
  // A pid of 0 would signal the caller's whole process group and -1 every process it may signal,
  // hence the check.
  if (child_ && child_->pid() > 0) ::kill(child_->pid(), SIGKILL);
  child_.reset();
}

}  // namespace wren::test
