#pragma once
// WebSocket edges on loopback for the edge road's tests: websockify (a real WebSocket-to-TCP edge)
// with TLS in front of a host, and a scripted edge for replies websockify never gives (refusals,
// tickets, wrong accept values, frames that come with the reply, oversized input).
#include "support/LocalPeers.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wren::test {

struct TestChain;

/// websockify with `--cert` on a fresh loopback address, port 443, forwarding to target:port.
class WebsockifyEdge {
 public:
  WebsockifyEdge(const TestChain& chain, const std::string& targetHost, int targetPort);
  const std::string& address() const { return address_; }
  int port() const { return 443; }

 private:
  TempDir dir_;
  std::string address_;
  std::unique_ptr<Child> process_;
};

/// A TLS server on 127.0.0.1 (a port of its own) presenting `chain`. Every connection: handshake,
/// read the upgrade request head, write `reply` with "{accept}" replaced by the accept value of the
/// request's key; then, when `bridgePort` is set, carry binary frames to and from a TCP connection
/// to 127.0.0.1:bridgePort, else hold the connection until the client leaves. Frames are read and
/// written by this peer's own code. One connection at a time, on its own thread. A close frame from
/// the client is noted and then, by `onClose`, left unanswered, answered with the same payload, or
/// met with a reset (no TLS close, a TCP reset).
class ScriptedWebSocketEdge {
 public:
  enum class OnClose { hold, answer, reset };
  ScriptedWebSocketEdge(const TestChain& chain, std::string reply, int bridgePort = 0, OnClose onClose = OnClose::hold);
  ~ScriptedWebSocketEdge();
  int port() const { return port_; }
  /// Upgrade request heads received so far.
  std::vector<std::string> heads();
  /// Opcode and unmasked payload of every frame received from clients other than binary data.
  std::vector<std::pair<int, std::string>> controlFrames();

 private:
  void run();
  void serve(void* ssl, int fd);
  int listener_ = -1;
  int port_ = 0;
  std::string reply_;
  int bridgePort_;
  OnClose onClose_;
  bool resetting_ = false;
  void* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::string> heads_;
  std::vector<std::pair<int, std::string>> control_;
  std::thread thread_;
};

}  // namespace wren::test
