/*
 * Declares the adapter through which code written against ModelApi reaches an ApiClient without
 * including the client's header. The awaitable methods do their work when awaited, while funnel
 * and accessGroup finish before they return. The object is a single reference with no state of its
 * own, so two ports on one client are interchangeable.
 */
#pragma once
// The app model's view of the real API client: each operation enters the client's strand and the
// caller resumes on its own executor.

#include <memory>

#include "app/model/ModelApi.h"

namespace wren {

// A forward declaration is enough because this header names the client only by reference; the full
// type is needed where the calls are made.
class ApiClient;

class ApiClientPort final : public ModelApi {
 public:
  /// `client` must outlive the port and every call made through it.
  explicit ApiClientPort(ApiClient& client);

  // The caller has to handle the case of no account here, whereas account() either returns one or
  // throws.
  boost::asio::awaitable<std::optional<Account>> cachedAccount() override;
  boost::asio::awaitable<void> warmRoad(bool firstAnswer) override;
  boost::asio::awaitable<void> prewarmRoads() override;
  boost::asio::awaitable<void> warmBackup(WallTime now) override;
  void funnel(std::string_view name) override;
  std::optional<std::string> accessGroup() const override;
  boost::asio::awaitable<PlatformStatus> status() override;
  boost::asio::awaitable<SignInMethods> methods() override;
  boost::asio::awaitable<Account> account() override;
  boost::asio::awaitable<std::vector<FleetServer>> fleet() override;
  boost::asio::awaitable<std::vector<PublicLocation>> locations() override;
  boost::asio::awaitable<WhoAmI> whoami(bool fresh) override;
  boost::asio::awaitable<Account> setDnsBlocking(bool on) override;
  boost::asio::awaitable<LocalSites::List> localRoutes(std::string country) override;
  // Strings are taken by value so that they can be moved into work that runs later. A reference or
  // view could outlive the caller's text by then.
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
  // Starts on the caller's executor, unlike the other awaitables here. Wrapping it like them would
  // hold it to the strand from the start, although the service enters the strand itself.
  boost::asio::awaitable<bool> prepareKeyRotationIfDue(std::optional<std::string> network, bool force,
                                                       WallTime now) override;
  // The object fits the `firstLocation` parameter of signInApple, signInGoogle and emailVerify.
  // That parameter is optional, so a sign-in can also be called without building a body first.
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
  // The later link calls each take a device code, which the caller must keep: the port stores
  // none.
  boost::asio::awaitable<LinkStarted> linkStart(std::string label) override;
  boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) override;
  boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) override;
  boost::asio::awaitable<void> linkCancel(std::string deviceCode) override;
  // Empty when the client has no device to hand over, so the caller needs a path for that case.
  boost::asio::awaitable<std::optional<SignInDevice>> takeSignInDevice() override;
  boost::asio::awaitable<std::optional<std::vector<FleetServer>>> takeSignInFleet() override;
  boost::asio::awaitable<bool> recordAttribution(std::string referrer) override;
  boost::asio::awaitable<bool> signOutNow(std::optional<std::string> publicKey) override;
  boost::asio::awaitable<bool> signOutWith(std::optional<std::string> accessToken,
                                           std::optional<std::string> refreshToken,
                                           std::optional<std::string> publicKey) override;
  boost::asio::awaitable<void> deleteAccount() override;

 private:
  // Not owned. A reference cannot be pointed elsewhere, so the port cannot be assigned and stays
  // with one client for life.
  ApiClient& client_;
};

}  // namespace wren
