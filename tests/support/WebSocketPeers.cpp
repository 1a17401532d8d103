/*
 * Two TLS peers for WebSocket clients: one runs websockify as a child process, the other speaks
 * the protocol itself on a worker thread. In the scripted peer, run accepts a connection and serve
 * reads the upgrade head, writes the prepared reply and moves frames until the client leaves,
 * something fails, the test stops or ten seconds pass. The test reads heads_ and control_ under
 * lock_ while the thread fills them. serve asks for a reset through resetting_, and run then picks
 * how the socket closes.
 */
#include "support/WebSocketPeers.h"

#include "platform/bytes/Bytes.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace wren::test {
namespace {

std::string decimal(long v) {
  char d[24];
  auto r = std::to_chars(d, d + sizeof d, v);
  return std::string(d, r.ptr);
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// The search runs on a lower-cased copy, which keeps offsets, while the value is cut from the
// original because base64 is case-sensitive. The pattern is 20 characters long. If the key is the
// last header, end is npos and substr runs to the end of the head.
std::string keyOf(const std::string& head) {
  auto at = lower(head).find("\r\nsec-websocket-key:");
  if (at == std::string::npos) return {};
  auto start = at + 20;
  auto end = head.find("\r\n", start);
  std::string key = head.substr(start, end - start);
  while (!key.empty() && key.front() == ' ') key.erase(0, 1);
  while (!key.empty() && key.back() == ' ') key.pop_back();
  return key;
}

bool writeAll(SSL* ssl, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at));
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

WebsockifyEdge::WebsockifyEdge(const TestChain& chain, const std::string& targetHost, int targetPort) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    address_ = freshLoopback();
    process_ = std::make_unique<Child>(
        std::vector<std::string>{"websockify", "--cert=" + (chain.dir / "chain.pem").string(),
                                 "--key=" + (chain.dir / "key.pem").string(), "--ssl-only",
                                 address_ + ":443", targetHost + ":" + decimal(targetPort)},
        dir_.path() / "websockify.log");
    // websockify is a Python program: on a loaded machine its imports alone take seconds.
    if (waitForPort(address_, 443, std::chrono::seconds(10))) return;
    process_.reset();
  }
  throw std::runtime_error("websockify did not start");
}

ScriptedWebSocketEdge::ScriptedWebSocketEdge(const TestChain& chain, std::string reply, int bridgePort, OnClose onClose)
    : reply_(std::move(reply)), bridgePort_(bridgePort), onClose_(onClose) {
  // Writing to a connection the client has already closed would otherwise raise SIGPIPE and end
  // the test process. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  ctx_ = newServerContext(chain, "scripted edge");
  listener_ = listenOnLoopback(port_, "scripted edge");
  // Started last, because run uses the context and the listener at once.
  thread_ = std::thread([this] { run(); });
}

ScriptedWebSocketEdge::~ScriptedWebSocketEdge() {
  stop_ = true;
  // The thread must be gone before the listener and the context it uses are released.
  thread_.join();
  close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<std::string> ScriptedWebSocketEdge::heads() {
  std::lock_guard guard(lock_);
  return heads_;
}

std::vector<std::pair<int, std::string>> ScriptedWebSocketEdge::controlFrames() {
  std::lock_guard guard(lock_);
  return control_;
}

void ScriptedWebSocketEdge::run() {
  while (!stop_) {
    int fd = acceptBriefly(listener_);
    if (fd < 0) continue;
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    resetting_ = false;
    if (SSL_accept(ssl) == 1) serve(ssl, fd);
    if (resetting_) {
      // Lingering with a zero timeout makes close send a TCP reset instead of a normal end.
      // SSL_shutdown is skipped on this path, so the client gets no TLS close either.
      linger abrupt{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    } else {
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
  }
}

void ScriptedWebSocketEdge::serve(void* handle, int fd) {
  SSL* ssl = static_cast<SSL*>(handle);
  std::string head;
  char buf[16384];
  while (head.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return;
    head.append(buf, static_cast<std::size_t>(n));
  }
  // One read can bring frames along with the head; these bytes become the frame parser's first
  // input.
  std::string extra = head.substr(head.find("\r\n\r\n") + 4);
  head.resize(head.find("\r\n\r\n"));
  {
    std::lock_guard guard(lock_);
    heads_.push_back(head);
  }
  std::string accept =
      base64::encode(digest::sha1(asBytes(keyOf(head) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")));
  std::string reply = reply_;
  // Replaces the first placeholder (8 characters). A reply without one goes out unchanged, so a
  // test can send a refusal or a wrong accept value.
  if (auto at = reply.find("{accept}"); at != std::string::npos) reply.replace(at, 8, accept);
  if (!writeAll(ssl, reply)) return;

  int target = -1;
  if (bridgePort_) {
    target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(bridgePort_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(target, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close(target);
      return;
    }
  }
  // Frames from the client: binary payloads go to the target, others are noted.
  std::string in = extra;
  // Returns true when it needs more bytes, leaving an incomplete frame in `in` for the next call,
  // and false when the connection has to end.
  auto drainFrames = [&]() -> bool {
    while (in.size() >= 2) {
      auto b0 = static_cast<unsigned char>(in[0]);
      auto b1 = static_cast<unsigned char>(in[1]);
      // Lengths up to 125 sit in the second byte; 126 announces two more length bytes and 127
      // eight, high byte first. For example 82 FE 01 00 gives length 256 and header 4; with the 4
      // mask bytes the frame is complete at 264 bytes.
      std::size_t length = b1 & 0x7F, header = 2;
      if (length == 126) {
        if (in.size() < 4) return true;
        length = (static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3]);
        header = 4;
      } else if (length == 127) {
        if (in.size() < 10) return true;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(in[2 + i]);
        header = 10;
      }
      std::size_t maskLength = (b1 & 0x80) ? 4 : 0;
      if (in.size() < header + maskLength + length) return true;
      std::string payload = in.substr(header + maskLength, length);
      // The mask bytes are still read from `in`, so unmasking must come before the erase.
      for (std::size_t i = 0; maskLength && i < payload.size(); ++i) payload[i] ^= in[header + i % 4];
      in.erase(0, header + maskLength + length);
      // Continuation frames (0) are forwarded like binary ones (2), so a fragmented message
      // reaches the target as one run of bytes. Without a target these payloads are dropped.
      if ((b0 & 0x0F) == 2 || (b0 & 0x0F) == 0) {
        if (target >= 0 && write(target, payload.data(), payload.size()) != static_cast<ssize_t>(payload.size()))
          return false;
      } else {
        {
          std::lock_guard guard(lock_);
          control_.emplace_back(b0 & 0x0F, payload);
        }
        if ((b0 & 0x0F) == 8 && onClose_ == OnClose::reset) {
          resetting_ = true;
          return false;
        }
        if ((b0 & 0x0F) == 8 && onClose_ == OnClose::answer) {
          // 0x88 is a final close frame. Control payloads are limited to 125 bytes, so one length
          // byte is enough, and server frames carry no mask.
          std::string answer{static_cast<char>(0x88), static_cast<char>(payload.size())};
          if (!writeAll(ssl, answer + payload)) return false;
        }
      }
    }
    return true;
  };
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool open = drainFrames();
  while (open && !stop_ && std::chrono::steady_clock::now() < until) {
    // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling while
    // some are pending could stall on data that is already here.
    if (SSL_pending(ssl) == 0) {
      pollfd p[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
      if (poll(p, target >= 0 ? 2 : 1, 20) <= 0) continue;
      if (target >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
        ssize_t n = read(target, buf, sizeof buf);
        if (n <= 0) break;
        // 0x82 is a final binary frame. A read gives at most 16384 bytes, so the 16-bit length is
        // enough: 300 bytes are announced as 126, 1, 44.
        std::string frame(1, static_cast<char>(0x82));
        if (n <= 125) {
          frame += static_cast<char>(n);
        } else {
          frame += static_cast<char>(126);
          frame += static_cast<char>((n >> 8) & 0xFF);
          frame += static_cast<char>(n & 0xFF);
        }
        frame.append(buf, static_cast<std::size_t>(n));
        if (!writeAll(ssl, frame)) break;
        continue;
      }
      if (!(p[0].revents & (POLLIN | POLLHUP))) continue;
    }
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
    open = drainFrames();
  }
  if (target >= 0) {
    close(target);
    // End our side cleanly and drain the client's bytes, so the close is an end of stream and not
    // a reset over unread data.
    SSL_shutdown(ssl);
    shutdown(fd, SHUT_WR);
    char sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
  }
}

}  // namespace wren::test
