#pragma once
// The exchange's conversations with real relays: each post and each fetch opens a secure WebSocket
// of its own to "wss://<host>/" and closes it with code 1001 when it ends, by result, error or
// cancellation.

#include "core/nostr/NostrExchange.h"
#include "core/nostr/RelaySocket.h"

namespace wren {

class Random;
struct Deployment;

class WebSocketRelays final : public NostrExchange::Relays {
 public:
  struct Options {
    RelaySocket::Options socket;
    /// Messages a post reads while looking for the relay's "OK".
    int maxPostReplies = 5;
    /// The service's answer-signing keys in place of the deployment's (Ed25519, ML-DSA-65).
    std::optional<Bytes> ed;
    std::optional<Bytes> ml;
  };

  /// `random` draws subscription ids; it and `deployment` must outlive this object. Every call runs
  /// on the caller's executor, one at a time per call; calls may overlap.
  WebSocketRelays(Random& random, const Deployment& deployment, Options options);
  WebSocketRelays(Random& random, const Deployment& deployment);

  /// Sends ["EVENT",<event>] and reads up to 5 messages for the relay's "OK": its accepted flag, or
  /// false when the first "OK" is malformed, none comes, or the host gives no valid address. Throws
  /// the transport's UrlError.
  boost::asio::awaitable<bool> post(std::string host, std::shared_ptr<const NostrInbox::Pending> pending) override;
  /// Subscribes to the answers tagged with the pending request's reply tag and returns the first
  /// that opens for it; answers that fail to open are skipped. Ends only with an answer, an error
  /// (UrlError, NostrInbox::Failure noAnswer when the host gives no valid address) or cancellation.
  boost::asio::awaitable<std::optional<NostrInbox::Answer>> fetch(
      std::string host, std::shared_ptr<const NostrInbox::Pending> pending) override;

 private:
  Random& random_;
  const Deployment& deployment_;
  Options options_;
};

}  // namespace wren
