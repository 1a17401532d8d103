#pragma once
// One conversation with a Nostr relay: a secure WebSocket to "wss://<host>/" with the idle and total
// limits, the message cap and the deployment's trust and address table. A conversation ends by
// closing with code 1001 (going away), also when its caller is cancelled while it waits for a
// message. No CLOSE message of the relay protocol is ever sent: a subscription ends with its socket.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wren::tls {
class TrustStore;
}

namespace wren::http {
class WebSocketTask;
}

namespace wren {

struct Deployment;

class RelaySocket {
 public:
  /// The close code every conversation ends with.
  static constexpr std::uint16_t goingAway = 1001;

  struct Options {
    /// Idle limit: the longest wait for the next handshake step or message.
    std::chrono::duration<double> requestTimeout{10};
    /// Total limit of the conversation from the first connect.
    std::chrono::duration<double> resourceTimeout{20};
    /// The largest message taken from the relay.
    std::size_t maxMessage = 524288;
    /// How long the relay gets to answer our close frame after a result or an error; after the
    /// caller's cancellation, how long the close frame may take to go out (no answer is awaited).
    std::chrono::duration<double> closeBound{1};
    /// Anchors beside the system's; none: the deployment's.
    std::shared_ptr<const tls::TrustStore> trust;
    /// Host → address in place of a lookup, before the deployment's own table.
    std::map<std::string, std::string> resolve;
  };

  /// Connects to "wss://" + host + "/". Nothing when that is no valid URL; throws UrlError when the
  /// relay cannot be reached or refuses the WebSocket. Runs on the caller's executor.
  static boost::asio::awaitable<std::unique_ptr<RelaySocket>> open(std::string host, Options options,
                                                                   const Deployment& deployment);

  ~RelaySocket();
  RelaySocket(const RelaySocket&) = delete;
  RelaySocket& operator=(const RelaySocket&) = delete;

  const std::string& host() const { return host_; }

  /// Sends one text message. Throws UrlError.
  boost::asio::awaitable<void> send(std::string text);
  /// The next message as text (a binary one read as UTF-8, empty when it is not). Throws UrlError;
  /// a cancelled caller gets `cancelled` as soon as the close frame is sent, without waiting for
  /// the relay's answer.
  boost::asio::awaitable<std::string> receive();
  /// Closes with code 1001 and waits at most the close bound for the relay's answer. Never throws,
  /// but a caller whose cancellation is pending must reset it first (see `converse`).
  boost::asio::awaitable<void> close();

  /// Runs `talk` (a conversation over `socket`) and then closes the socket on every path: after a
  /// result, an error or the caller's cancellation. Rethrows what `talk` threw. Resets the
  /// cancellation state of the awaiting coroutine's thread to close: call it as the last step.
  static boost::asio::awaitable<void> converse(RelaySocket& socket, boost::asio::awaitable<void> talk);

 private:
  RelaySocket(std::string host, std::unique_ptr<http::WebSocketTask> task, std::chrono::duration<double> closeBound);
  std::string host_;
  std::unique_ptr<http::WebSocketTask> task_;
  std::chrono::duration<double> closeBound_;
};

}  // namespace wren
