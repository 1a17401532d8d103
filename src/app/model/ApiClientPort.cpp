/*
 * Forwards the app model's calls to the API client, so that client code runs on the client's
 * strand while the model stays on its own executor. Apart from funnel, accessGroup and
 * prepareKeyRotationIfDue, each method builds an awaitable from the client and returns it wrapped
 * by onClientStrand. The first two are plain calls that skip the strand, and key rotation goes
 * through KeyRotationService. The port keeps nothing between calls except the client reference, so
 * anything remembered from one call to the next is kept by the client or the caller.
 */
#include "app/model/ApiClientPort.h"

#include "core/api/ApiClient.h"
#include "core/api/ApiClientCall.h"
#include "core/keys/KeyRotationService.h"

namespace wren {

namespace {

// The client's takeSignInDevice() is a plain call, not an awaitable: written straight into the
// onClientStrand argument, it would run on the caller's thread. Inside this coroutine it waits
// until the strand runs the body, because an awaitable starts suspended.
boost::asio::awaitable<std::optional<ModelApi::SignInDevice>> takeDevice(ApiClient& client) {
  auto device = client.takeSignInDevice();
  if (!device) co_return std::nullopt;
  // The model's type has just these two parts, so they are moved out of the client's device and
  // the rest is dropped.
  co_return ModelApi::SignInDevice{std::move(device->serverId), std::move(device->profile)};
}

// Deferred for the same reason as takeDevice, but the client's result already has the model's type
// and is handed back as it is, nullopt included.
boost::asio::awaitable<std::optional<std::vector<FleetServer>>> takeFleet(ApiClient& client) {
  co_return client.takeSignInFleet();
}

}  // namespace

ApiClientPort::ApiClientPort(ApiClient& client) : client_(client) {}

// Not a coroutine itself: it returns the wrapped awaitable at once. An awaitable does its work
// when it is awaited, so the caller has to co_await the result. The methods below follow the same
// pattern.
boost::asio::awaitable<std::optional<Account>> ApiClientPort::cachedAccount() {
  return onClientStrand(client_, client_.cachedAccount());
}
boost::asio::awaitable<void> ApiClientPort::warmRoad(bool firstAnswer) {
  return onClientStrand(client_, client_.warmRoad(firstAnswer));
}
boost::asio::awaitable<void> ApiClientPort::prewarmRoads() { return onClientStrand(client_, client_.prewarmRoads()); }
// `now` is the caller's reading and is not taken again on the strand, so waiting for the strand
// does not shift it.
boost::asio::awaitable<void> ApiClientPort::warmBackup(WallTime now) {
  return onClientStrand(client_, client_.warmBackup(now));
}
// Runs at once on the caller's thread. The name is a view, so its text has to stay valid at least
// until the call returns.
void ApiClientPort::funnel(std::string_view name) { client_.funnel(name); }
// Reads the client's config on the caller's thread and returns a copy, so later use of the text
// does not touch the client.
std::optional<std::string> ApiClientPort::accessGroup() const { return client_.config().accessGroup; }
boost::asio::awaitable<PlatformStatus> ApiClientPort::status() { return onClientStrand(client_, client_.status()); }
boost::asio::awaitable<SignInMethods> ApiClientPort::methods() { return onClientStrand(client_, client_.methods()); }
boost::asio::awaitable<Account> ApiClientPort::account() { return onClientStrand(client_, client_.account()); }
boost::asio::awaitable<std::vector<FleetServer>> ApiClientPort::fleet() { return onClientStrand(client_, client_.fleet()); }
boost::asio::awaitable<std::vector<PublicLocation>> ApiClientPort::locations() {
  return onClientStrand(client_, client_.locations());
}
boost::asio::awaitable<WhoAmI> ApiClientPort::whoami(bool fresh) { return onClientStrand(client_, client_.whoami(fresh)); }
boost::asio::awaitable<Account> ApiClientPort::setDnsBlocking(bool on) {
  return onClientStrand(client_, client_.setDnsBlocking(on));
}
// The text is moved on because this function returns before the client's work has run: `country`
// is gone by then, and anything still pointing at it would dangle. The other string parameters are
// moved for the same reason.
boost::asio::awaitable<LocalSites::List> ApiClientPort::localRoutes(std::string country) {
  return onClientStrand(client_, client_.localRoutes(std::move(country)));
}
boost::asio::awaitable<DeviceProfile> ApiClientPort::registerDevice(std::string publicKey, std::string serverId,
                                                                    std::string label,
                                                                    std::optional<std::string> network) {
  return onClientStrand(client_, client_.registerDevice(std::move(publicKey), std::move(serverId), std::move(label),
                                                  std::move(network)));
}
// Takes no server id, unlike registerDevice. The answer is a map of profiles under text keys, so
// the caller has to look up the one it wants.
boost::asio::awaitable<std::map<std::string, DeviceProfile>> ApiClientPort::registerBatch(
    std::string publicKey, std::string label, std::optional<std::string> network) {
  return onClientStrand(client_, client_.registerBatch(std::move(publicKey), std::move(label), std::move(network)));
}
boost::asio::awaitable<void> ApiClientPort::renewLease(std::string publicKey) {
  return onClientStrand(client_, client_.renewLease(std::move(publicKey)));
}
boost::asio::awaitable<DeviceSlots> ApiClientPort::devices(std::string publicKey) {
  return onClientStrand(client_, client_.devices(std::move(publicKey)));
}
boost::asio::awaitable<void> ApiClientPort::replaceDevice(std::int64_t deviceId, std::string currentPublicKey) {
  return onClientStrand(client_, client_.replaceDevice(deviceId, std::move(currentPublicKey)));
}
boost::asio::awaitable<void> ApiClientPort::signOutOtherDevices(std::string currentPublicKey) {
  return onClientStrand(client_, client_.signOutOtherDevices(std::move(currentPublicKey)));
}
// Old key first, then the new one. Both are plain strings, so swapping them would still compile.
boost::asio::awaitable<void> ApiClientPort::abortRotation(std::string oldPublicKey, std::string newPublicKey) {
  return onClientStrand(client_, client_.abortRotation(std::move(oldPublicKey), std::move(newPublicKey)));
}
boost::asio::awaitable<void> ApiClientPort::portHint(std::optional<std::int64_t> port,
                                                     std::optional<std::string> network,
                                                     std::optional<std::string> node,
                                                     std::optional<std::string> relay) {
  // `port` is a small number and is copied. The other three share one type, so their order here is
  // all that keeps them apart.
  return onClientStrand(client_, client_.portHint(port, std::move(network), std::move(node), std::move(relay)));
}
// Uses the environment and keychain the client holds, so the port needs none of its own.
boost::asio::awaitable<bool> ApiClientPort::prepareKeyRotationIfDue(std::optional<std::string> network, bool force,
                                                                    WallTime now) {
  // Runs on the caller's executor; the service calls enter the strand themselves.
  return KeyRotationService::prepareIfDue(client_.environment(), client_, client_.keychain(), std::move(network),
                                          force, now);
}
boost::asio::awaitable<JSONValue::Object> ApiClientPort::firstLocationBody(std::string publicKey,
                                                                           std::optional<std::string> serverId,
                                                                           std::optional<std::string> city,
                                                                           std::optional<std::string> country,
                                                                           std::string label,
                                                                           std::optional<std::string> network) {
  // An absent server, city or country travels on as nullopt; no default is filled in here.
  return onClientStrand(client_, client_.firstLocationBody(std::move(publicKey), std::move(serverId), std::move(city),
                                                     std::move(country), std::move(label), std::move(network)));
}
boost::asio::awaitable<Account> ApiClientPort::signInApple(std::string identityToken, std::optional<std::string> nonce,
                                                           std::optional<std::string> authorizationCode,
                                                           std::optional<JSONValue::Object> firstLocation) {
  return onClientStrand(client_, client_.signInApple(std::move(identityToken), std::move(nonce),
                                               std::move(authorizationCode), std::move(firstLocation)));
}
boost::asio::awaitable<Account> ApiClientPort::signInGoogle(std::string idToken,
                                                            std::optional<JSONValue::Object> firstLocation) {
  return onClientStrand(client_, client_.signInGoogle(std::move(idToken), std::move(firstLocation)));
}
boost::asio::awaitable<void> ApiClientPort::emailStart(std::string email) {
  return onClientStrand(client_, client_.emailStart(std::move(email)));
}
boost::asio::awaitable<Account> ApiClientPort::emailVerify(std::string email, std::string code,
                                                           std::optional<JSONValue::Object> firstLocation) {
  return onClientStrand(client_, client_.emailVerify(std::move(email), std::move(code), std::move(firstLocation)));
}
boost::asio::awaitable<LinkStarted> ApiClientPort::linkStart(std::string label) {
  return onClientStrand(client_, client_.linkStart(std::move(label)));
}
boost::asio::awaitable<std::string> ApiClientPort::linkPoll(std::string deviceCode) {
  return onClientStrand(client_, client_.linkPoll(std::move(deviceCode)));
}
boost::asio::awaitable<Account> ApiClientPort::linkRedeem(std::string deviceCode) {
  return onClientStrand(client_, client_.linkRedeem(std::move(deviceCode)));
}
boost::asio::awaitable<void> ApiClientPort::linkCancel(std::string deviceCode) {
  return onClientStrand(client_, client_.linkCancel(std::move(deviceCode)));
}
// The helper gets the client and not the port, so the awaitable no longer depends on the port once
// it exists.
boost::asio::awaitable<std::optional<ModelApi::SignInDevice>> ApiClientPort::takeSignInDevice() {
  return onClientStrand(client_, takeDevice(client_));
}
boost::asio::awaitable<std::optional<std::vector<FleetServer>>> ApiClientPort::takeSignInFleet() {
  return onClientStrand(client_, takeFleet(client_));
}
boost::asio::awaitable<bool> ApiClientPort::recordAttribution(std::string referrer) {
  return onClientStrand(client_, client_.recordAttribution(std::move(referrer)));
}
boost::asio::awaitable<bool> ApiClientPort::signOutNow(std::optional<std::string> publicKey) {
  return onClientStrand(client_, client_.signOutNow(std::move(publicKey)));
}
// The tokens come from the caller here, while signOutNow passes the public key alone. All three
// parameters have one type: access token, refresh token, then key.
boost::asio::awaitable<bool> ApiClientPort::signOutWith(std::optional<std::string> accessToken,
                                                        std::optional<std::string> refreshToken,
                                                        std::optional<std::string> publicKey) {
  return onClientStrand(client_, client_.signOutWith(std::move(accessToken), std::move(refreshToken), std::move(publicKey)));
}
// The port has no confirmation step, so the caller must have settled that before awaiting this.
boost::asio::awaitable<void> ApiClientPort::deleteAccount() { return onClientStrand(client_, client_.deleteAccount()); }

}  // namespace wren
