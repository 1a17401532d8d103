#pragma once
// Fakes of the app model's neighbours for tests in virtual time: an API that answers what the test
// scripted after the delay it set, a tunnel controller whose state the test sets, and a system that
// records what it was asked.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/model/ModelApi.h"
#include "app/model/ModelSystem.h"
#include "app/model/ModelTunnel.h"
#include "core/api/ApiError.h"
#include "platform/async/Clock.h"

namespace wren::test {

class FakeModelApi final : public ModelApi {
 public:
  /// How one operation answers: after `delay` of the clock, with `error` when set.
  struct Behaviour {
    Clock::Duration delay{};
    std::optional<ApiError> error;
  };

  explicit FakeModelApi(Clock& clock) : clock_(clock) {}

  /// The operations called, by name, in the order they started.
  std::vector<std::string> calls;
  std::map<std::string, Behaviour> behaviour;
  /// Names started and not yet answered.
  int running = 0;
  std::size_t count(const std::string& name) const;

  // Answers.
  std::optional<Account> cached;
  PlatformStatus statusValue = PlatformStatus::live();
  SignInMethods methodsValue{true, true, false, false};
  Account accountValue{"1234567890123456", std::nullopt, 5, false, false};
  std::vector<FleetServer> fleetValue;
  std::vector<PublicLocation> locationsValue{{"Vilnius", "Lithuania", "🇱🇹", "online"}};
  /// Who-am-I answers in turn (none: a network error); when used up, `whoamiValue`.
  std::deque<std::optional<WhoAmI>> whoamiQueue;
  WhoAmI whoamiValue{"198.51.100.7", "lt", "Lithuania"};
  DeviceSlots devicesValue;
  std::optional<ApiError> devicesAfterReplaceError;
  Account dnsAccount{"1234567890123456", std::nullopt, 5, false, true};
  std::optional<SignInDevice> signInDevice;
  std::optional<std::vector<FleetServer>> signInFleet;
  bool forgetConfirmed = true;

  // What was sent.
  struct SignOutCall {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
    std::optional<std::string> publicKey;
  };
  std::vector<SignOutCall> signOuts;
  struct Hint {
    std::optional<std::int64_t> port;
    std::optional<std::string> network, node, relay;
  };
  std::vector<Hint> hints;
  std::vector<std::int64_t> replaced;
  std::vector<std::string> funnels;
  std::vector<std::string> attributions;

  // Local sites: the routes answered (none: an empty list) and the countries asked.
  std::optional<LocalSites::List> localRoutesValue;
  std::vector<std::string> localRoutesAsked;
  // Registration and leases.
  /// The server ids registered on, in order.
  std::vector<std::string> registered;
  /// Errors of the next registrations in turn (none: that one succeeds); then `behaviour`.
  std::deque<std::optional<ApiError>> registerErrors;
  /// The profile a registration answers for a server id (default: `profileFor`).
  std::function<DeviceProfile(const std::string&)> profile;
  /// A profile for a server: host "<id>.example.test", port 51820, resolver 10.64.0.1.
  static DeviceProfile profileFor(const std::string& serverId);
  std::map<std::string, DeviceProfile> batchValue;
  std::vector<std::pair<std::string, std::string>> rotationAborts;

  boost::asio::awaitable<std::optional<Account>> cachedAccount() override;
  boost::asio::awaitable<void> warmRoad(bool firstAnswer) override;
  boost::asio::awaitable<void> prewarmRoads() override;
  boost::asio::awaitable<void> warmBackup(WallTime now) override;
  void funnel(std::string_view name) override { funnels.emplace_back(name); }
  std::optional<std::string> accessGroup() const override { return std::nullopt; }
  boost::asio::awaitable<PlatformStatus> status() override;
  boost::asio::awaitable<SignInMethods> methods() override;
  boost::asio::awaitable<Account> account() override;
  boost::asio::awaitable<std::vector<FleetServer>> fleet() override;
  boost::asio::awaitable<std::vector<PublicLocation>> locations() override;
  boost::asio::awaitable<WhoAmI> whoami(bool fresh) override;
  boost::asio::awaitable<Account> setDnsBlocking(bool on) override;
  boost::asio::awaitable<LocalSites::List> localRoutes(std::string country) override;
  boost::asio::awaitable<DeviceProfile> registerDevice(std::string publicKey, std::string serverId, std::string label,
                                                       std::optional<std::string> network) override;
  boost::asio::awaitable<std::map<std::string, DeviceProfile>> registerBatch(
      std::string publicKey, std::string label, std::optional<std::string> network) override;
  boost::asio::awaitable<void> renewLease(std::string publicKey) override;
  boost::asio::awaitable<DeviceSlots> devices(std::string publicKey) override;
  boost::asio::awaitable<void> replaceDevice(std::int64_t deviceId, std::string currentPublicKey) override;
  boost::asio::awaitable<void> signOutOtherDevices(std::string currentPublicKey) override;
  boost::asio::awaitable<void> abortRotation(std::string oldPublicKey, std::string newPublicKey) override;
  boost::asio::awaitable<void> portHint(std::optional<std::int64_t> port, std::optional<std::string> network,
                                        std::optional<std::string> node, std::optional<std::string> relay) override;
  boost::asio::awaitable<bool> prepareKeyRotationIfDue(std::optional<std::string> network, bool force,
                                                       WallTime now) override;
  boost::asio::awaitable<JSONValue::Object> firstLocationBody(std::string publicKey,
                                                              std::optional<std::string> serverId,
                                                              std::optional<std::string> city,
                                                              std::optional<std::string> country, std::string label,
                                                              std::optional<std::string> network) override;
  boost::asio::awaitable<Account> signInApple(std::string identityToken, std::optional<std::string> nonce,
                                              std::optional<std::string> authorizationCode,
                                              std::optional<JSONValue::Object> firstLocation) override;
  boost::asio::awaitable<Account> signInGoogle(std::string idToken,
                                               std::optional<JSONValue::Object> firstLocation) override;
  boost::asio::awaitable<void> emailStart(std::string email) override;
  boost::asio::awaitable<Account> emailVerify(std::string email, std::string code,
                                              std::optional<JSONValue::Object> firstLocation) override;
  boost::asio::awaitable<LinkStarted> linkStart(std::string label) override;
  boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) override;
  boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) override;
  boost::asio::awaitable<void> linkCancel(std::string deviceCode) override;
  boost::asio::awaitable<std::optional<SignInDevice>> takeSignInDevice() override;
  boost::asio::awaitable<std::optional<std::vector<FleetServer>>> takeSignInFleet() override;
  boost::asio::awaitable<bool> recordAttribution(std::string referrer) override;
  boost::asio::awaitable<bool> signOutNow(std::optional<std::string> publicKey) override;
  boost::asio::awaitable<bool> signOutWith(std::optional<std::string> accessToken,
                                           std::optional<std::string> refreshToken,
                                           std::optional<std::string> publicKey) override;
  boost::asio::awaitable<void> deleteAccount() override;

 private:
  // Records the call, waits its delay and throws its error.
  boost::asio::awaitable<void> enter(const std::string& name);
  Clock& clock_;
};

class FakeModelTunnel final : public ModelTunnel {
 public:
  /// Sets the state and tells the listener, as the controller does.
  void setState(TunnelState state);
  void setPendingOutcome(std::optional<SharedStore::Outcome> outcome) { pending_ = std::move(outcome); }

  /// Where `load` and `disconnect` are noted among other calls (the rig points it at the API's).
  std::vector<std::string>* journal = nullptr;
  int loads = 0;
  int disconnects = 0;
  int consumed = 0;
  int removals = 0;
  std::vector<TunnelPlan> connects;

  // Protection rules, split-tunnel messages and probes through the provider.
  struct Rules {
    bool onDemand = false;
    bool killSwitch = false;
    bool blockLan = false;
    std::string description;
    friend bool operator==(const Rules&, const Rules&) = default;
  };
  std::vector<Rules> rules;
  std::vector<SkipUpdate> skips;
  using ProbeReply = std::optional<std::optional<std::int64_t>>;
  /// The provider's answer to a probe; unset: no answer.
  std::function<ProbeReply(const std::vector<LatencySignal::Candidate>&)> probeReply;
  int probes = 0;
  // The connect road's controller.
  /// Needed for `connectDelay` and `phaseDelay`.
  Clock* clock = nullptr;
  /// `connect` takes this long to return, then sets `statesOnConnect` in order (none when
  /// `disconnect` was called meanwhile).
  Clock::Duration connectDelay{};
  std::vector<TunnelState> statesOnConnect;
  /// What the provider answers to "phase", after `phaseDelay`.
  std::optional<std::string> phase;
  /// What `connectedSince` and `fetchCounters` answer.
  std::optional<WallTime> since;
  std::optional<Counters> counters;
  int counterReads = 0;
  Clock::Duration phaseDelay{};
  int phaseRequests = 0;
  bool refused = false;
  /// `disconnect` moves the state to disconnected, as the controller does once the tunnel stopped.
  bool disconnectStops = false;
  struct ConnectCall {
    bool onDemand = false, killSwitch = false, blockLan = false;
  };
  std::vector<ConnectCall> connectFlags;
  int lastHopPulls = 0;

  const TunnelState& state() const override { return state_; }
  std::optional<WallTime> connectedSince() const override { return since; }
  const std::optional<SharedStore::Outcome>& pendingOutcome() const override { return pending_; }
  bool permissionRefused() const override { return refused; }
  void onChange(std::function<void()> changed) override { changed_ = std::move(changed); }
  boost::asio::awaitable<void> load() override;
  boost::asio::awaitable<void> connect(const TunnelPlan& plan, bool onDemand, bool killSwitch, bool blockLan) override;
  void disconnect() override {
    ++disconnects;
    if (journal) journal->push_back("tunnel.disconnect");
    if (disconnectStops) setState(TunnelState::of(TunnelState::Kind::disconnected));
  }
  void consumeOutcome() override {
    ++consumed;
    pending_.reset();
  }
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
  TunnelState state_;
  std::optional<SharedStore::Outcome> pending_;
  std::function<void()> changed_;
};

class FakeModelSystem final : public ModelSystem {
 public:
  std::vector<ModelAppearance> applied;
  bool ready = true;
  int autostartRemovals = 0;
  int relaunches = 0;
  int quits = 0;

  void applyAppearance(ModelAppearance appearance) override { applied.push_back(appearance); }
  bool setupReady() const override { return ready; }
  std::string deviceLabel() const override { return "ThinkPad X1 Carbon"; }
  bool removeAutostartEntry() override {
    ++autostartRemovals;
    return true;
  }
  bool relaunch() override {
    ++relaunches;
    return true;
  }
  void quit() override { ++quits; }
};

}  // namespace wren::test
