#pragma once
// One user's story against the service simulator, run by three live clients (a phone signed in by
// the simulator's bootstrap, a laptop and a television signed in by device code): what each step
// answered and what each device kept stored afterwards. The scripted-run test checks the record; the
// benchmark times the whole story.

#include "core/api/ApiClient.h"
#include "core/api/TvPending.h"
#include "core/keys/ConnectKeys.h"

#include "support/ServiceSimulator.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace wren::test {

struct ApiStory {
  /// The stored session of one device: the two tokens and the stored account's number.
  struct Stored {
    bool accessToken = false;
    bool refreshToken = false;
    std::optional<std::string> accountNumber;
    friend bool operator==(const Stored&, const Stored&) = default;
  };

  std::string account;  ///< the account the simulator made for the phone
  // 1. the laptop signs in by device code, approved from the phone
  std::string pollBeforeApproval;  ///< the error code of the first poll
  ApiClient::TvPending pending;    ///< what the phone saw when it looked the code up
  std::string pollAfterApproval;
  std::string redeemedAccount;
  Stored laptopSignedIn;
  // 2. and 3. registrations with and without a post-quantum answer
  DeviceProfile withPq;
  std::optional<std::string> servicePsk;  ///< the preshared key the simulator hid under ML-KEM
  std::optional<ConnectKeys::Record> leaseAfterPq;
  DeviceProfile withoutPq;
  std::optional<ConnectKeys::Record> leaseAfterPlain;
  // 4. and 5. the device list at the limit, and after the laptop replaced the phone
  DeviceSlots atLimit;
  std::int64_t phoneSlot = 0;
  DeviceSlots afterReplace;
  std::string phoneErrorAfterReplace;
  Stored phoneAfterReplace;
  // 6. the television signed in and registered, then signed out by the laptop
  std::string tvErrorAfterOthersOut;
  Stored tvAfterOthersOut;
  Stored laptopAfterOthersOut;
  nlohmann::json accountAfterOthersOut;  ///< the simulator's view: devices and live sessions
  // 7. the laptop signs out
  bool signedOut = false;
  Stored laptopAfterSignOut;
  nlohmann::json accountAfterSignOut;

  static constexpr std::string_view laptopKey = "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyA=";
  static constexpr std::string_view phoneKey = "Zk9+b/3xQ1wq9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";
  static constexpr std::string_view tvKey = "q1wZk9+b/3xQ9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";
  /// The plain preshared key of the registration answered without a post-quantum part.
  static constexpr std::string_view plainPsk = "cGxhaW4tcHJlc2hhcmVkLWtleS0zMi1ieXRlcyEhISE=";

  /// Runs the story against `sim`, which serves the deployment's API host. Throws when a step that
  /// must succeed fails (an `ApiError` as the client threw it).
  static ApiStory run(const ServiceSimulator& sim);
};

}  // namespace wren::test
