#pragma once
// The WebSocket layer of the edge road, between the inner TLS (to the API host, above) and the
// outer TLS (to the edge host, below). It holds no socket: the transport hands it what arrived and
// carries out what it answers (bytes to write below, bytes to pass up, ready, failed), so its
// reactions are the same whatever moves the bytes.

#include "core/roads/EdgeTunnel.h"
#include "platform/bytes/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace wren {

class Random;

/// One per connection; not thread-safe (the connection drives it from one executor).
class EdgeWebSocketFramer {
 public:
  static constexpr std::string_view label = "WrenEdgeWebSocket";
  /// Reply bytes kept while waiting for the end of the upgrade reply's head.
  static constexpr std::size_t maxHead = 16384;
  /// Payload bytes of one outgoing frame.
  static constexpr std::size_t maxChunk = 16384;
  /// Bytes the transport reads from below at a time.
  static constexpr std::size_t maxRead = 65536;

  struct Options {
    std::string host;                         ///< the edge host, for the Host header
    std::shared_ptr<EdgeTunnel::Box> box;     ///< where the reply's status and ticket go; may be null
  };

  /// What the transport must do after `handleInput`, in this order: write `down`, pass `up` on,
  /// then become ready or fail.
  struct Actions {
    Bytes down;
    Bytes up;
    bool ready = false;
    std::optional<std::errc> failed;
  };

  /// `random` draws the key and the masks and must outlive the framer.
  EdgeWebSocketFramer(Options options, Random& random);

  /// The upgrade request to write below; the layer above waits until `Actions::ready`.
  Bytes start();
  /// Takes bytes received from below.
  Actions handleInput(ByteView received);
  /// Frames bytes from above: binary frames of at most `maxChunk` payload bytes, fresh masks.
  Bytes handleOutput(ByteView fromAbove);

  bool upgraded() const { return upgraded_; }
  bool failed() const { return failed_; }
  const std::string& key() const { return key_; }
  /// Received bytes not yet consumed.
  std::size_t buffered() const { return buffer_.size(); }

 private:
  void frames(Actions& actions);

  Options options_;
  Random& random_;
  bool upgraded_ = false;
  bool failed_ = false;
  std::string key_;
  Bytes buffer_;
  // How much of `buffer_` the search for the end of the upgrade head has covered.
  std::size_t headSearched_ = 0;
};

}  // namespace wren
