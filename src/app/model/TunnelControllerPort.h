/*
 * Lets the app model drive a real tunnel controller through the `ModelTunnel` interface, so the
 * model itself never depends on the controller's type. The port holds just a reference: each call
 * goes to the controller, which keeps all the state. It adds no locking, so the interface's rule
 * of calling on the main executor applies here too.
 */
#pragma once
// The app model's view of the real tunnel controller.

#include "app/model/ModelTunnel.h"

namespace wren {

// A forward declaration is enough for a reference member; only the source file needs the full
// class.
class TunnelController;

class TunnelControllerPort final : public ModelTunnel {
 public:
  /// `controller` must outlive the port.
  explicit TunnelControllerPort(TunnelController& controller) : controller_(controller) {}

  const TunnelState& state() const override;
  std::optional<WallTime> connectedSince() const override;
  const std::optional<SharedStore::Outcome>& pendingOutcome() const override;
  bool permissionRefused() const override;
  void onChange(std::function<void()> changed) override;
  boost::asio::awaitable<void> load() override;
  boost::asio::awaitable<void> connect(const TunnelPlan& plan, bool onDemand, bool killSwitch, bool blockLan) override;
  void disconnect() override;
  void consumeOutcome() override;
  boost::asio::awaitable<void> updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                           std::string serverDescription) override;
  boost::asio::awaitable<void> removeConfiguration() override;
  boost::asio::awaitable<void> applySkip(const SkipUpdate& update) override;
  boost::asio::awaitable<std::optional<std::string>> fetchPhase() override;
  boost::asio::awaitable<std::optional<Counters>> fetchCounters() override;
  boost::asio::awaitable<void> pullLastHop() override;
  boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(
      const std::vector<LatencySignal::Candidate>& candidates) override;

 private:
  // Not owned, and fixed for the port's whole life, since a reference can't be pointed elsewhere.
  TunnelController& controller_;
};

}  // namespace wren
