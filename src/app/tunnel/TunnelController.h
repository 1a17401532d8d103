#pragma once
// The app's one controller of the packet-tunnel provider: its saved VPN configuration, the tunnel's
// state, connect / switch / disconnect, provider messages, and what a stop leaves behind.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tunnel/TunnelState.h"
#include "app/tunnel/TunnelTiming.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Clock.h"

namespace wren {

class BlockingPool;
class Keychain;
struct Environment;
class SetupGate;
class TunnelFlag;
class VpnService;
struct SkipUpdate;
struct TunnelPlan;
namespace LatencySignal {
struct Candidate;
}

/// Executor: every member is called on the main executor given at construction, where its
/// background work (status refreshes, the walk watch, stop handling, the save and stop behind
/// `disconnect`) also runs. Every keychain call runs on the blocking pool, one at a time in the order
/// asked, so the main executor never waits on a locked keyring. Waits go through the clock with the
/// periods of `Timing`; every provider message has a deadline and ends as "no answer" when it passes
/// or the service connection drops.
/// The service, pool, flag, gate and clock must outlive the controller's background work: await
/// `shutdown()` before destroying them.
class TunnelController {
 public:
  using State = TunnelState;

  using Timing = TunnelTiming;

  /// A tunnel plan as the provider takes it: its JSON (nothing when it does not encode) and the
  /// server's name, which the configuration shows. The JSON holds the tunnel's private key.
  struct Plan {
    std::optional<std::string> json;
    std::string serverName;
  };

  struct Counters {
    std::int64_t rx = 0;
    std::int64_t tx = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
  };

  /// `tunnelBundleId`: the provider's identifier, resolved once at start-up; it keys the
  /// configuration and is the domain of the errors whose outcome is read.
  /// `keychain` is copied (a value sharing the back end); `pool` runs its calls.
  TunnelController(boost::asio::any_io_executor main, Clock& clock, BlockingPool& pool, VpnService& service,
                   Keychain& keychain, TunnelFlag& flag, SetupGate& gate, std::string tunnelBundleId,
                   Timing timing = {});
  /// The clock, the blocking pool and the tunnel flag from the environment (whose `tunnelFlag` must
  /// be set).
  TunnelController(boost::asio::any_io_executor main, const Environment& env, VpnService& service,
                   Keychain& keychain, SetupGate& gate, std::string tunnelBundleId, Timing timing = {});
  ~TunnelController();
  TunnelController(const TunnelController&) = delete;
  TunnelController& operator=(const TunnelController&) = delete;

  const State& state() const;
  /// The connection's connected date while connected.
  std::optional<Clock::WallTime> connectedSince() const;
  /// The name of the network device the VPN service makes for our tunnel, as the last status reading
  /// that named one said; nothing before one did (or from a service that does not name it).
  const std::optional<std::string>& tunnelInterface() const;
  /// A stored "cut_removed" outcome, waiting for the app model. The provider's other kinds stay in
  /// the shared record and are not handed on.
  const std::optional<SharedStore::Outcome>& pendingOutcome() const;
  /// True when the state is `failed` with a refused configuration.
  bool permissionRefused() const;
  const std::string& tunnelBundleId() const;
  /// Called on the main executor whenever the state, the connected date or the pending outcome is
  /// set (repeated values included).
  void onChange(std::function<void()> changed);

  /// Finds the saved configuration and follows its status; publishes a stored cut outcome. Never fails.
  boost::asio::awaitable<void> load();
  /// Saves the configuration with on demand off. Throws VpnError.
  boost::asio::awaitable<void> installConfiguration(bool killSwitch, bool blockLan);
  /// Saves the configuration with these rules; failures are dropped.
  boost::asio::awaitable<void> updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                           std::string serverDescription);
  /// Stops the tunnel and removes every configuration of the provider. Never fails.
  boost::asio::awaitable<void> removeConfiguration();
  /// The plan's JSON (nothing when it does not encode) and its server's name.
  static Plan planFor(const TunnelPlan& plan);
  /// `connect` with `planFor(plan)`.
  boost::asio::awaitable<void> connect(const TunnelPlan& plan, bool onDemand, bool killSwitch, bool blockLan);
  /// Brings the tunnel up with the plan, switching in place when connected and the provider accepts
  /// (its answer is awaited up to messageDeadline; a provider that keeps it longer is stopped and the
  /// state becomes `failed`). Else at most stopChecks x stopPause + settleChecks x settlePause of
  /// waiting before the start. A `disconnect` while it waits wins: it then starts nothing, and stops
  /// again what it saved or started before it saw the turn-off.
  /// Never fails: a failure becomes the `failed` state.
  boost::asio::awaitable<void> connect(Plan plan, bool onDemand, bool killSwitch, bool blockLan);
  /// Turns on demand off and stops the tunnel; returns at once, the stop runs in the background.
  void disconnect();
  /// Clears the pending outcome at once and the stored one on the pool (before any later keychain
  /// call of the controller).
  void consumeOutcome();

  /// Sends the split-tunnel list while connected or reasserting; the reply is ignored.
  boost::asio::awaitable<void> applySkip(const SkipUpdate& update);
  /// Asks the provider for its last hop and stores it ("last_hop") when it reads.
  boost::asio::awaitable<void> pullLastHop();
  boost::asio::awaitable<std::optional<std::string>> fetchPhase();
  boost::asio::awaitable<std::optional<Counters>> fetchCounters();
  /// Measures through the provider, outside the tunnel. `request`: the probe message, nothing when there
  /// is nothing to probe (then present without a number). Nothing at all when the provider could not
  /// be asked, did not answer within probeDeadline or answered unreadably.
  boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(std::optional<std::string> request);
  /// The same with the probe message for `candidates` (none when the list is empty).
  boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(
      const std::vector<LatencySignal::Candidate>& candidates);
  boost::asio::awaitable<std::optional<Clock::WallTime>> pause(int minutes);
  boost::asio::awaitable<void> resumePause();
  boost::asio::awaitable<std::optional<Clock::WallTime>> pausedUntil();

  /// Cancels the background work and waits until it has ended.
  boost::asio::awaitable<void> shutdown();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace wren
