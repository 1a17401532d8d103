/*
 * Answers the app model's service and tunnel calls from fields that a test sets, with delays in
 * virtual time. Each awaitable API operation goes through enter, which notes the name, waits the
 * scripted delay and throws the scripted error; only then is the answer read, so a value changed
 * during the wait is the one returned. Arguments that tests look at are stored before enter and
 * survive a failing call. The tunnel fake records its calls and changes state through setState,
 * which calls the model's listener on the spot.
 */
#include "ModelFakes.h"

#include <algorithm>

namespace wren::test {

// Counts calls started, including those that failed or are still waiting. Names must match
// exactly: "whoami" does not include "whoami(fresh)".
std::size_t FakeModelApi::count(const std::string& name) const {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
}

// The name is held by reference across the wait, so a caller has to await this in the same
// expression that creates the string.
boost::asio::awaitable<void> FakeModelApi::enter(const std::string& name) {
  calls.push_back(name);
  // A copy, so changing the script during the wait affects later calls only. An operation without
  // a script gets a default entry here: no delay and no error.
  auto b = behaviour[name];
  ++running;
  // Lowers the count on every way out: a normal return, the throw below, or the coroutine being
  // destroyed while it waits.
  struct Done {
    int& running;
    ~Done() { --running; }
  } done{running};
  if (b.delay > Clock::Duration::zero()) co_await clock_.sleep(b.delay);
  // Thrown after the delay, so a failure takes as long as an answer would.
  if (b.error) throw *b.error;
}

boost::asio::awaitable<std::optional<Account>> FakeModelApi::cachedAccount() {
  co_await enter("cachedAccount");
  co_return cached;
}
boost::asio::awaitable<void> FakeModelApi::warmRoad(bool) { co_await enter("warmRoad"); }
boost::asio::awaitable<void> FakeModelApi::prewarmRoads() { co_await enter("prewarmRoads"); }
boost::asio::awaitable<void> FakeModelApi::warmBackup(WallTime) { co_await enter("warmBackup"); }
boost::asio::awaitable<PlatformStatus> FakeModelApi::status() {
  co_await enter("status");
  co_return statusValue;
}
boost::asio::awaitable<SignInMethods> FakeModelApi::methods() {
  co_await enter("methods");
  co_return methodsValue;
}
boost::asio::awaitable<Account> FakeModelApi::account() {
  co_await enter("account");
  co_return accountValue;
}
boost::asio::awaitable<std::vector<FleetServer>> FakeModelApi::fleet() {
  co_await enter("fleet");
  co_return fleetValue;
}
boost::asio::awaitable<std::vector<PublicLocation>> FakeModelApi::locations() {
  co_await enter("locations");
  co_return locationsValue;
}
boost::asio::awaitable<WhoAmI> FakeModelApi::whoami(bool fresh) {
  co_await enter(fresh ? "whoami(fresh)" : "whoami");
  // The queue is read after the wait, so overlapping calls take entries in the order their waits
  // end. With a queue of none and then X, the first answer is a network error, the second is X,
  // and later ones are whoamiValue.
  if (!whoamiQueue.empty()) {
    auto next = whoamiQueue.front();
    whoamiQueue.pop_front();
    if (!next) throw ApiError::network("The service could not be reached.");
    co_return *next;
  }
  co_return whoamiValue;
}
boost::asio::awaitable<Account> FakeModelApi::setDnsBlocking(bool on) {
  co_await enter("setDnsBlocking");
  // Works on a copy: the scripted account keeps its own flag, and only the answer carries the
  // requested one.
  auto a = dnsAccount;
  a.dnsBlocking = on;
  co_return a;
}
boost::asio::awaitable<LocalSites::List> FakeModelApi::localRoutes(std::string country) {
  localRoutesAsked.push_back(country);
  co_await enter("localRoutes");
  co_return localRoutesValue.value_or(LocalSites::List{});
}
// Profiles differ only in what comes from the id: "a" gives "Server a" and "a.example.test". The
// tunnel address, resolver, country and port are the same for all.
DeviceProfile FakeModelApi::profileFor(const std::string& serverId) {
  DeviceProfile p;
  p.address = "10.64.0.2/32";
  p.dns = "10.64.0.1";
  p.server.id = serverId;
  p.server.name = "Server " + serverId;
  p.server.country = "LT";
  p.server.publicKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  p.server.host = serverId + ".example.test";
  p.server.ports = {51820};
  return p;
}
boost::asio::awaitable<DeviceProfile> FakeModelApi::registerDevice(std::string, std::string serverId, std::string,
                                                                   std::optional<std::string>) {
  // Noted at the start, so the list also holds registrations that go on to fail.
  registered.push_back(serverId);
  std::optional<ApiError> error;
  // Taken before the wait, so errors go to calls in the order they start, unlike the who-am-I
  // queue. An empty entry lets its call succeed. If behaviour holds an error too, enter throws
  // that one first and the queued entry is used up all the same.
  if (!registerErrors.empty()) {
    error = registerErrors.front();
    registerErrors.pop_front();
  }
  co_await enter("registerDevice");
  if (error) throw *error;
  // A test's own function decides the profile when it is set; otherwise the standard one is
  // answered.
  co_return profile ? profile(serverId) : profileFor(serverId);
}
boost::asio::awaitable<std::map<std::string, DeviceProfile>> FakeModelApi::registerBatch(std::string, std::string,
                                                                                         std::optional<std::string>) {
  co_await enter("registerBatch");
  co_return batchValue;
}
boost::asio::awaitable<void> FakeModelApi::renewLease(std::string) { co_await enter("renewLease"); }
boost::asio::awaitable<DeviceSlots> FakeModelApi::devices(std::string) {
  // Read before the wait, so a replacement made while this listing is under way does not count for
  // it. The extra error thus fails only listings begun after a replacement.
  bool afterReplace = !replaced.empty();
  co_await enter("devices");
  if (afterReplace && devicesAfterReplaceError) throw *devicesAfterReplaceError;
  co_return devicesValue;
}
boost::asio::awaitable<void> FakeModelApi::replaceDevice(std::int64_t deviceId, std::string) {
  replaced.push_back(deviceId);
  co_await enter("replaceDevice");
}
boost::asio::awaitable<void> FakeModelApi::signOutOtherDevices(std::string) { co_await enter("signOutOtherDevices"); }
boost::asio::awaitable<void> FakeModelApi::abortRotation(std::string oldKey, std::string newKey) {
  rotationAborts.emplace_back(oldKey, newKey);
  co_await enter("abortRotation");
}
boost::asio::awaitable<void> FakeModelApi::portHint(std::optional<std::int64_t> port, std::optional<std::string> network,
                                                    std::optional<std::string> node, std::optional<std::string> relay) {
  hints.push_back({port, network, node, relay});
  co_await enter("portHint");
}
boost::asio::awaitable<bool> FakeModelApi::prepareKeyRotationIfDue(std::optional<std::string>, bool, WallTime) {
  co_await enter("prepareKeyRotationIfDue");
  co_return false;
}
// Carries over the key, the label and, when given, the server id. City, country and network are
// ignored, so a test cannot find them in the body.
boost::asio::awaitable<JSONValue::Object> FakeModelApi::firstLocationBody(std::string publicKey,
                                                                          std::optional<std::string> serverId,
                                                                          std::optional<std::string>,
                                                                          std::optional<std::string>, std::string label,
                                                                          std::optional<std::string>) {
  co_await enter("firstLocationBody");
  JSONValue::Object body;
  body["public_key"] = JSONValue(publicKey);
  body["label"] = JSONValue(label);
  if (serverId) body["server_id"] = JSONValue(*serverId);
  co_return body;
}
boost::asio::awaitable<Account> FakeModelApi::signInApple(std::string, std::optional<std::string>,
                                                          std::optional<std::string>, std::optional<JSONValue::Object>) {
  co_await enter("signInApple");
  co_return accountValue;
}
boost::asio::awaitable<Account> FakeModelApi::signInGoogle(std::string, std::optional<JSONValue::Object>) {
  co_await enter("signInGoogle");
  co_return accountValue;
}
boost::asio::awaitable<void> FakeModelApi::emailStart(std::string) { co_await enter("emailStart"); }
boost::asio::awaitable<Account> FakeModelApi::emailVerify(std::string, std::string, std::optional<JSONValue::Object>) {
  co_await enter("emailVerify");
  co_return accountValue;
}
boost::asio::awaitable<LinkStarted> FakeModelApi::linkStart(std::string) {
  co_await enter("linkStart");
  co_return LinkStarted{};
}
boost::asio::awaitable<std::string> FakeModelApi::linkPoll(std::string) {
  co_await enter("linkPoll");
  // No field scripts another result; a poll can otherwise only fail, through behaviour.
  co_return std::string("pending");
}
boost::asio::awaitable<Account> FakeModelApi::linkRedeem(std::string) {
  co_await enter("linkRedeem");
  co_return accountValue;
}
boost::asio::awaitable<void> FakeModelApi::linkCancel(std::string) { co_await enter("linkCancel"); }
boost::asio::awaitable<std::optional<ModelApi::SignInDevice>> FakeModelApi::takeSignInDevice() {
  co_await enter("takeSignInDevice");
  // Hands the value out once and leaves none behind, so a second take gets nothing until the test
  // sets it again. takeSignInFleet does the same.
  co_return std::exchange(signInDevice, std::nullopt);
}
boost::asio::awaitable<std::optional<std::vector<FleetServer>>> FakeModelApi::takeSignInFleet() {
  co_await enter("takeSignInFleet");
  co_return std::exchange(signInFleet, std::nullopt);
}
boost::asio::awaitable<bool> FakeModelApi::recordAttribution(std::string referrer) {
  attributions.push_back(referrer);
  co_await enter("recordAttribution");
  co_return true;
}
boost::asio::awaitable<bool> FakeModelApi::signOutNow(std::optional<std::string> publicKey) {
  // Noted without tokens, which tells this call apart from signOutWith in the shared list.
  signOuts.push_back({std::nullopt, std::nullopt, publicKey});
  co_await enter("signOutNow");
  co_return forgetConfirmed;
}
boost::asio::awaitable<bool> FakeModelApi::signOutWith(std::optional<std::string> accessToken,
                                                       std::optional<std::string> refreshToken,
                                                       std::optional<std::string> publicKey) {
  signOuts.push_back({accessToken, refreshToken, publicKey});
  co_await enter("signOutWith");
  co_return forgetConfirmed;
}
boost::asio::awaitable<void> FakeModelApi::deleteAccount() { co_await enter("deleteAccount"); }

// The state is stored before the listener runs, so the listener reads the new one through state().
// It is called even when the state is the same as before, and skipped when none has been
// registered.
void FakeModelTunnel::setState(TunnelState state) {
  state_ = std::move(state);
  if (changed_) changed_();
}
boost::asio::awaitable<void> FakeModelTunnel::load() {
  ++loads;
  // The journal can be the API's own call list, which lets a test check the order of tunnel and
  // service calls together.
  if (journal) journal->push_back("tunnel.load");
  co_return;
}
boost::asio::awaitable<void> FakeModelTunnel::connect(const TunnelPlan& plan, bool onDemand, bool killSwitch,
                                                      bool blockLan) {
  // The plan is copied before the wait, so connects shows attempts in the order they began,
  // including those turned off meanwhile.
  connects.push_back(plan);
  connectFlags.push_back({onDemand, killSwitch, blockLan});
  if (journal) journal->push_back("tunnel.connect");
  // Compared again after the wait. If the count was 2 and a disconnect during the delay makes it
  // 3, the scripted states are left out and the tunnel stays as the disconnect left it.
  const int offsBefore = disconnects;
  // Without a clock the delay is ignored and connect goes on at once.
  if (clock && connectDelay > Clock::Duration::zero()) co_await clock->sleep(connectDelay);
  // As the controller: a turn-off while it waited leaves the tunnel off.
  if (disconnects != offsBefore) co_return;
  // Each state reaches the listener before the next is set. With an empty list the state does not
  // change, and the test has to set it.
  for (const auto& s : statesOnConnect) setState(s);
}
boost::asio::awaitable<void> FakeModelTunnel::updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                                          std::string serverDescription) {
  rules.push_back({onDemand, killSwitch, blockLan, std::move(serverDescription)});
  co_return;
}
boost::asio::awaitable<void> FakeModelTunnel::removeConfiguration() {
  ++removals;
  co_return;
}
boost::asio::awaitable<void> FakeModelTunnel::applySkip(const SkipUpdate& update) {
  skips.push_back(update);
  co_return;
}
boost::asio::awaitable<std::optional<std::string>> FakeModelTunnel::fetchPhase() {
  ++phaseRequests;
  // The request is counted before this wait and the phase is read after it, so a test can change
  // the answer while the request is out.
  if (clock && phaseDelay > Clock::Duration::zero()) co_await clock->sleep(phaseDelay);
  co_return phase;
}
boost::asio::awaitable<std::optional<ModelTunnel::Counters>> FakeModelTunnel::fetchCounters() {
  ++counterReads;
  co_return counters;
}
boost::asio::awaitable<void> FakeModelTunnel::pullLastHop() {
  ++lastHopPulls;
  co_return;
}
boost::asio::awaitable<std::optional<std::optional<std::int64_t>>> FakeModelTunnel::probeOutside(
    const std::vector<LatencySignal::Candidate>& candidates) {
  ++probes;
  // Two different kinds of nothing: an empty outer value means the provider gave no answer, while
  // an empty inner value is an answer without a number. An unset probeReply gives the first.
  if (!probeReply) co_return std::nullopt;
  co_return probeReply(candidates);
}

}  // namespace wren::test
