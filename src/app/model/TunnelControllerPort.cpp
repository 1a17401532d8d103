/*
 * Passes the app model's tunnel calls on to the real controller and turns its answers into the
 * model's types. Most methods hand back the controller's own awaitable, so they add no coroutine
 * of their own and errors reach the caller unchanged. Three do more: the listener is never passed
 * on empty, the plan is converted before connecting, and the counters are copied into the model's
 * struct. No state is kept here, so every answer comes straight from the controller.
 */
#include "app/model/TunnelControllerPort.h"

#include "app/tunnel/TunnelController.h"

namespace wren {

const TunnelState& TunnelControllerPort::state() const { return controller_.state(); }
std::optional<ModelTunnel::WallTime> TunnelControllerPort::connectedSince() const {
  return controller_.connectedSince();
}
const std::optional<SharedStore::Outcome>& TunnelControllerPort::pendingOutcome() const {
  return controller_.pendingOutcome();
}
bool TunnelControllerPort::permissionRefused() const { return controller_.permissionRefused(); }
void TunnelControllerPort::onChange(std::function<void()> changed) {
  // The controller takes a callable; an empty one stands for "no listener".
  controller_.onChange(changed ? std::move(changed) : std::function<void()>([] {}));
}
boost::asio::awaitable<void> TunnelControllerPort::load() { return controller_.load(); }
boost::asio::awaitable<void> TunnelControllerPort::connect(const TunnelPlan& plan, bool onDemand, bool killSwitch,
                                                           bool blockLan) {
  // The plan is converted during this call, before the caller awaits anything; the three flags
  // pass as they are.
  return controller_.connect(TunnelController::planFor(plan), onDemand, killSwitch, blockLan);
}
void TunnelControllerPort::disconnect() { controller_.disconnect(); }
void TunnelControllerPort::consumeOutcome() { controller_.consumeOutcome(); }
boost::asio::awaitable<void> TunnelControllerPort::updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                                               std::string serverDescription) {
  return controller_.updateRules(onDemand, killSwitch, blockLan, std::move(serverDescription));
}
boost::asio::awaitable<void> TunnelControllerPort::removeConfiguration() { return controller_.removeConfiguration(); }
boost::asio::awaitable<void> TunnelControllerPort::applySkip(const SkipUpdate& update) {
  // No copy of the update is made here, so the caller should keep it alive until the awaited call
  // has ended.
  return controller_.applySkip(update);
}
boost::asio::awaitable<std::optional<std::string>> TunnelControllerPort::fetchPhase() {
  return controller_.fetchPhase();
}
boost::asio::awaitable<std::optional<ModelTunnel::Counters>> TunnelControllerPort::fetchCounters() {
  auto counters = co_await controller_.fetchCounters();
  // No answer stays empty, so the model can tell it from a real reading of zero bytes.
  if (!counters) co_return std::nullopt;
  co_return Counters{counters->rx, counters->tx};
}
boost::asio::awaitable<void> TunnelControllerPort::pullLastHop() { return controller_.pullLastHop(); }
boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> TunnelControllerPort::probeOutside(
    const std::vector<LatencySignal::Candidate>& candidates) {
  // Both optional layers pass through untouched, which keeps "no answer" apart from "an answer
  // without a time".
  return controller_.probeOutside(candidates);
}

}  // namespace wren
