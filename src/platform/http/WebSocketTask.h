#pragma once
// A WebSocket client task for wss:// addresses, as URL sessions offer it: TLS checked against the
// system's trust plus the deployment's anchors, a cap on message size, an idle (request) and a
// total (resource) time-out, and a close handshake bounded in time with the caller's code.

#include "platform/bytes/Bytes.h"
#include "platform/http/UrlError.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wren::tls {
class TrustStore;
}

namespace wren::http {

struct WebSocketConfig {
  /// Idle limit: the longest wait for the opening handshake's next step or the next message.
  std::chrono::duration<double> requestTimeout{60};
  /// Total limit from the start of `connect`; every later step ends by it.
  std::chrono::duration<double> resourceTimeout{7 * 24 * 3600};
  /// The largest message `receive` accepts; a bigger one fails it.
  std::size_t maxMessage = 1 << 20;
  /// Anchors beside the system's; none means the deployment's.
  std::shared_ptr<const tls::TrustStore> trust;
  /// Host name → address used in place of a lookup; names not here go through the deployment's
  /// resolve table before the system's lookup.
  std::map<std::string, std::string> resolve;
  /// When set, cancelling the caller of `receive` does not just drop the connection: a close frame
  /// with this code is sent and the receive fails as `cancelled` at once, without waiting for the
  /// peer's answer (a `close` afterwards waits at most its bound for the frame to be out). Unset: a
  /// cancelled receive drops the connection.
  std::optional<std::uint16_t> closeOnCancel;
};

class WebSocketTask {
 public:
  struct Message {
    bool text = true;
    Bytes data;
  };

  /// Opens the connection and completes the opening handshake. Runs on the caller's executor;
  /// throws UrlError (badURL, unsupportedURL for anything but wss://, the transport and certificate
  /// kinds, badServerResponse when the upgrade is refused).
  static boost::asio::awaitable<std::unique_ptr<WebSocketTask>> connect(std::string url, WebSocketConfig config);

  ~WebSocketTask();
  WebSocketTask(const WebSocketTask&) = delete;
  WebSocketTask& operator=(const WebSocketTask&) = delete;

  /// One message each; one send and one receive may be outstanding at a time. Throw UrlError.
  boost::asio::awaitable<void> send(std::string text);
  boost::asio::awaitable<void> sendBinary(Bytes data);
  /// The next whole message; fails with timedOut when the idle or total limit passes first,
  /// networkConnectionLost when the peer closes, dataLengthExceedsMaximum past the cap,
  /// badServerResponse when the server breaks the protocol (a bad frame or close code), cancelled
  /// when the caller is cancelled (see `WebSocketConfig::closeOnCancel`).
  boost::asio::awaitable<Message> receive();
  /// Sends a close frame with `code` and waits at most `bound` (and the total limit) for the peer's;
  /// after a cancelled receive (see `WebSocketConfig::closeOnCancel`), waits at most `bound` for that
  /// receive's close frame to be out. Never throws (a caller whose cancellation is pending resets it
  /// first). The connection is closed afterwards either way. Destroying the task closes the
  /// connection at once; no handler of it touches anything the task's owner holds.
  boost::asio::awaitable<void> close(std::uint16_t code, std::chrono::duration<double> bound = std::chrono::seconds(2));

 private:
  struct Impl;
  explicit WebSocketTask(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace wren::http
