#pragma once
// What the app model asks of the service's API client: the operations it calls, each awaited from
// the main executor and resumed there. The composition root hands in `ApiClientPort` (the real
// client, whose strand each call enters); tests hand in a fake that answers in virtual time.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Account.h"
#include "core/records/DeviceProfile.h"
#include "core/records/DeviceSlots.h"
#include "core/records/FleetServer.h"
#include "core/records/JSONValue.h"
#include "core/records/LinkStarted.h"
#include "core/records/PlatformStatus.h"
#include "core/records/PublicLocation.h"
#include "core/records/SignInMethods.h"
#include "core/records/WhoAmI.h"
#include "core/split/LocalSites.h"

namespace wren {

/// Every operation is called on the main executor and resumes the caller there. Operations that
/// fail throw `ApiError` (status 0 when no road reached the service) unless they say they never
/// throw. Cancelling the caller abandons the request.
class ModelApi {
 public:
  using WallTime = std::chrono::system_clock::time_point;

  /// The device profile that came with the last sign-in answer, with its server.
  struct SignInDevice {
    std::string serverId;
    DeviceProfile profile;
  };

  virtual ~ModelApi() = default;

  // Session and roads.
  virtual boost::asio::awaitable<std::optional<Account>> cachedAccount() = 0;
  /// Never throws.
  virtual boost::asio::awaitable<void> warmRoad(bool firstAnswer) = 0;
  virtual boost::asio::awaitable<void> prewarmRoads() = 0;
  virtual boost::asio::awaitable<void> warmBackup(WallTime now) = 0;
  /// Counts a funnel event; synchronous, any thread.
  virtual void funnel(std::string_view name) = 0;
  /// The keychain access group of the client's configuration (wake packets).
  virtual std::optional<std::string> accessGroup() const = 0;

  // Status, account, fleet.
  virtual boost::asio::awaitable<PlatformStatus> status() = 0;
  virtual boost::asio::awaitable<SignInMethods> methods() = 0;
  virtual boost::asio::awaitable<Account> account() = 0;
  virtual boost::asio::awaitable<std::vector<FleetServer>> fleet() = 0;
  virtual boost::asio::awaitable<std::vector<PublicLocation>> locations() = 0;
  virtual boost::asio::awaitable<WhoAmI> whoami(bool fresh) = 0;
  /// The account it returns is not stored by the client.
  virtual boost::asio::awaitable<Account> setDnsBlocking(bool on) = 0;
  virtual boost::asio::awaitable<LocalSites::List> localRoutes(std::string country) = 0;

  // Devices and leases.
  virtual boost::asio::awaitable<DeviceProfile> registerDevice(std::string publicKey, std::string serverId,
                                                               std::string label,
                                                               std::optional<std::string> network) = 0;
  virtual boost::asio::awaitable<std::map<std::string, DeviceProfile>> registerBatch(
      std::string publicKey, std::string label, std::optional<std::string> network) = 0;
  virtual boost::asio::awaitable<void> renewLease(std::string publicKey) = 0;
  virtual boost::asio::awaitable<DeviceSlots> devices(std::string publicKey) = 0;
  virtual boost::asio::awaitable<void> replaceDevice(std::int64_t deviceId, std::string currentPublicKey) = 0;
  virtual boost::asio::awaitable<void> signOutOtherDevices(std::string currentPublicKey) = 0;
  virtual boost::asio::awaitable<void> abortRotation(std::string oldPublicKey, std::string newPublicKey) = 0;
  /// Never throws.
  virtual boost::asio::awaitable<void> portHint(std::optional<std::int64_t> port, std::optional<std::string> network,
                                                std::optional<std::string> node,
                                                std::optional<std::string> relay) = 0;
  /// Runs the device-key rotation check when due (or forced); never throws for the service's
  /// failures; the result is not used by the model.
  virtual boost::asio::awaitable<bool> prepareKeyRotationIfDue(std::optional<std::string> network, bool force,
                                                               WallTime now) = 0;

  // Sign-in, sign-out, deletion.
  virtual boost::asio::awaitable<JSONValue::Object> firstLocationBody(std::string publicKey,
                                                                      std::optional<std::string> serverId,
                                                                      std::optional<std::string> city,
                                                                      std::optional<std::string> country,
                                                                      std::string label,
                                                                      std::optional<std::string> network) = 0;
  virtual boost::asio::awaitable<Account> signInApple(std::string identityToken, std::optional<std::string> nonce,
                                                      std::optional<std::string> authorizationCode,
                                                      std::optional<JSONValue::Object> firstLocation) = 0;
  virtual boost::asio::awaitable<Account> signInGoogle(std::string idToken,
                                                       std::optional<JSONValue::Object> firstLocation) = 0;
  virtual boost::asio::awaitable<void> emailStart(std::string email) = 0;
  virtual boost::asio::awaitable<Account> emailVerify(std::string email, std::string code,
                                                      std::optional<JSONValue::Object> firstLocation) = 0;
  /// The browser device-code sign-in: start, poll (the status text as sent), redeem (stores the
  /// session), cancel (never throws).
  virtual boost::asio::awaitable<LinkStarted> linkStart(std::string label) = 0;
  virtual boost::asio::awaitable<std::string> linkPoll(std::string deviceCode) = 0;
  virtual boost::asio::awaitable<Account> linkRedeem(std::string deviceCode) = 0;
  virtual boost::asio::awaitable<void> linkCancel(std::string deviceCode) = 0;
  /// Each handed out once after a sign-in.
  virtual boost::asio::awaitable<std::optional<SignInDevice>> takeSignInDevice() = 0;
  virtual boost::asio::awaitable<std::optional<std::vector<FleetServer>>> takeSignInFleet() = 0;
  /// Never throws.
  virtual boost::asio::awaitable<bool> recordAttribution(std::string referrer) = 0;
  /// Clears the stored session at once, then tells the service with the tokens it took. Never
  /// throws; false when the service did not confirm that it forgot `publicKey`.
  virtual boost::asio::awaitable<bool> signOutNow(std::optional<std::string> publicKey) = 0;
  /// The service side of a sign-out whose session the caller cleared already, with the tokens it
  /// took: refresh, forget `publicKey`, log out. Never throws; false as `signOutNow`.
  virtual boost::asio::awaitable<bool> signOutWith(std::optional<std::string> accessToken,
                                                   std::optional<std::string> refreshToken,
                                                   std::optional<std::string> publicKey) = 0;
  virtual boost::asio::awaitable<void> deleteAccount() = 0;
};

}  // namespace wren
