#pragma once
// Puts an app model into a state the screens must draw, without the network: the snapshot tool,
// the gallery and the tests use it. Only published fields are set, through their setters; the
// tunnel's state belongs to whatever tunnel the model was built over.

#include <string_view>
#include <vector>

#include "app/model/AppModel.h"

namespace wren {

enum class ModelScene {
  signedOut,          ///< public locations, no account
  signInPending,      ///< a browser sign-in waiting for approval
  signingIn,          ///< the sign-in step shown while the session is committed
  signedIn,           ///< account, fleet, latencies, selection, address
  devices,            ///< signed in with the device list loaded
  setupFailed,        ///< registration failed; the account pages offer a retry
  switching,          ///< a location switch held as connected
  paused,             ///< the VPN paused for a while
  noticeLocationDown,
  noticeMaintenance,
  noticeRetired,
  noticeError,
  noticeDeviceLimit,
  noticeDeleteAccount,
};

namespace AppModelScenes {

/// Every scene, in declaration order.
const std::vector<ModelScene>& all();
std::string_view name(ModelScene scene);
/// The sample fleet, account and address the signed-in scenes show.
const AppModel::Fleet& sampleFleet();
const Account& sampleAccount();
/// Resets the published state to that of a signed-out model and then applies `scene`.
void apply(AppModel& model, ModelScene scene);

}  // namespace AppModelScenes
}  // namespace wren
