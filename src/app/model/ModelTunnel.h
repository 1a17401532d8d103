#pragma once
// What the app model asks of the tunnel controller. `TunnelControllerPort` adapts the real
// controller; tests hand in a fake whose state they set.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tunnel/TunnelState.h"
#include "core/probe/LatencySignal.h"
#include "core/split/SkipList.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/TunnelPlan.h"

namespace wren {

/// Every member runs on the main executor, where the controller lives.
class ModelTunnel {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  struct Counters {
    std::int64_t rx = 0;
    std::int64_t tx = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
  };

  virtual ~ModelTunnel() = default;

  virtual const TunnelState& state() const = 0;
  virtual std::optional<WallTime> connectedSince() const = 0;
  virtual const std::optional<SharedStore::Outcome>& pendingOutcome() const = 0;
  virtual bool permissionRefused() const = 0;
  /// Called on the main executor after every set of the state, the connected date or the pending
  /// outcome (repeated values included). One listener; a second call replaces it.
  virtual void onChange(std::function<void()> changed) = 0;

  virtual boost::asio::awaitable<void> load() = 0;
  /// Never fails; the outcome reaches the model through the state.
  virtual boost::asio::awaitable<void> connect(const TunnelPlan& plan, bool onDemand, bool killSwitch,
                                               bool blockLan) = 0;
  /// Returns at once; the stop runs in the background.
  virtual void disconnect() = 0;
  virtual void consumeOutcome() = 0;
  virtual boost::asio::awaitable<void> updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                                   std::string serverDescription) = 0;
  virtual boost::asio::awaitable<void> removeConfiguration() = 0;
  virtual boost::asio::awaitable<void> applySkip(const SkipUpdate& update) = 0;
  virtual boost::asio::awaitable<std::optional<std::string>> fetchPhase() = 0;
  virtual boost::asio::awaitable<std::optional<Counters>> fetchCounters() = 0;
  virtual boost::asio::awaitable<void> pullLastHop() = 0;
  /// Nothing: no answer; an answer without a time; or the time in milliseconds.
  virtual boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(
      const std::vector<LatencySignal::Candidate>& candidates) = 0;
};

}  // namespace wren
