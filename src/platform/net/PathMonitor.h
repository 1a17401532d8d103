#pragma once
// The network path as the system sees it, and its changes. The composition root picks the
// implementation (`NetlinkPathMonitor` in the product, a fixed path in tests) and hands it down
// through the environment; nothing below the root starts a monitor of its own.

#include "platform/net/NetworkPath.h"

#include <functional>

namespace wren::net {

class PathMonitor {
 public:
  using Handler = std::function<void(const NetworkPath&)>;

  virtual ~PathMonitor() = default;

  /// Starts delivering: `handler` gets the first path at once, then every path that differs from
  /// the one before, one call at a time, on the implementation's own thread. Starting twice is an
  /// error (std::logic_error).
  virtual void start(Handler handler) = 0;
  /// Stops delivering; no handler call starts after it returns. Idempotent.
  virtual void cancel() = 0;
  /// The latest path. Any thread; never blocks on the network.
  virtual NetworkPath current() = 0;
};

}  // namespace wren::net
