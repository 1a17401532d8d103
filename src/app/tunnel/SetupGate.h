#pragma once
// What the tunnel controller needs of the set-up model before it connects.

#include <boost/asio/awaitable.hpp>

namespace wren {

class SetupGate {
 public:
  virtual ~SetupGate() = default;
  /// Replaces the installed provider by this build's when that is due; returns after a bounded time
  /// whether or not a replacement took place. Runs on the main executor.
  virtual boost::asio::awaitable<void> replaceIfDue() = 0;
  /// True when the provider is installed and allowed to run.
  virtual bool isReady() const = 0;
  /// Brings the set-up pages forward.
  virtual void present() = 0;
};

}  // namespace wren
