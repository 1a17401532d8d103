/*
 * Fills an app model with fixed sample data so that a chosen screen state can be drawn without a
 * service. Applying a scene first clears the account, fleet, notice, sign-in and switching fields,
 * then sets what that scene needs; scenes with an account start from one shared signed-in helper.
 * The sample fleet and account are built once and handed out by reference. The scene list, the
 * names and the switch that applies them are kept by hand, so a new scene has to be added to all
 * three.
 */
#include "app/model/AppModelScenes.h"

namespace wren::AppModelScenes {

namespace {

// Builds one sample server. The host is derived from the id, so "lt-1" becomes
// "lt-1.example.test"; fields not set here keep their defaults.
FleetServer server(std::string id, std::string name, std::string country, std::string flag, std::string status,
                   std::int64_t est) {
  FleetServer s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.country = std::move(country);
  s.flag = std::move(flag);
  s.host = s.id + ".example.test";
  s.status = std::move(status);
  s.estMs = est;
  return s;
}

// The common base of the scenes that need an account; the caller adds its own state afterwards. It
// selects the first sample server, lt-1.
void signedIn(AppModel& model) {
  model.setAccount(sampleAccount());
  model.setFleet(sampleFleet());
  model.setSelectedServerId(sampleFleet().front().id);
  // us-1 is left out on purpose of the data: the fleet has four servers and three latencies, so
  // the screens also meet a location without a measurement.
  model.setLatency({{"lt-1", 18}, {"de-1", 34}, {"jp-1", 240}});
  model.setWhoami(WhoAmI{"203.0.113.24", "LT", "Lithuania"});
  model.setHomeCountry(std::string("LT"));
  model.setShowWelcome(false);
}

}  // namespace

const std::vector<ModelScene>& all() {
  // Kept in the order of the enum, which the header promises. The compiler does not notice a scene
  // missing from this list.
  static const std::vector<ModelScene> scenes = {
      ModelScene::signedOut,          ModelScene::signInPending,     ModelScene::signingIn,
      ModelScene::signedIn,           ModelScene::devices,           ModelScene::setupFailed,
      ModelScene::switching,          ModelScene::paused,            ModelScene::noticeLocationDown,
      ModelScene::noticeMaintenance,  ModelScene::noticeRetired,     ModelScene::noticeError,
      ModelScene::noticeDeviceLimit,  ModelScene::noticeDeleteAccount,
  };
  return scenes;
}

std::string_view name(ModelScene scene) {
  // There is no default case, so compilers that warn about unhandled enum values can point out a
  // scene without a name. The return after the switch serves values outside the enum.
  switch (scene) {
    case ModelScene::signedOut: return "signed-out";
    case ModelScene::signInPending: return "sign-in-pending";
    case ModelScene::signingIn: return "signing-in";
    case ModelScene::signedIn: return "signed-in";
    case ModelScene::devices: return "devices";
    case ModelScene::setupFailed: return "setup-failed";
    case ModelScene::switching: return "switching";
    case ModelScene::paused: return "paused";
    case ModelScene::noticeLocationDown: return "notice-location-down";
    case ModelScene::noticeMaintenance: return "notice-maintenance";
    case ModelScene::noticeRetired: return "notice-retired";
    case ModelScene::noticeError: return "notice-error";
    case ModelScene::noticeDeviceLimit: return "notice-device-limit";
    case ModelScene::noticeDeleteAccount: return "notice-delete-account";
  }
  return "unknown";
}

const AppModel::Fleet& sampleFleet() {
  // Built on first use and kept until the program ends, so callers may hold the reference. The
  // statuses differ so that online, busy and maintenance rows can all be drawn.
  static const AppModel::Fleet fleet = {
      server("lt-1", "Vilnius", "LT", "🇱🇹", "online", 20),
      server("de-1", "Frankfurt", "DE", "🇩🇪", "online", 35),
      server("jp-1", "Tokyo", "JP", "🇯🇵", "busy", 230),
      server("us-1", "Chicago", "US", "🇺🇸", "maintenance", 120),
  };
  return fleet;
}

const Account& sampleAccount() {
  static const Account account{"4729105538216604", std::string("user@example.org"), 5, false, true};
  return account;
}

// The reset comes before the switch, so a model can be taken from one scene to another without,
// say, the old notice or pause showing through.
void apply(AppModel& model, ModelScene scene) {
  model.setAccount(std::nullopt);
  model.setFleet({});
  model.setLatency({});
  model.setLatencyStale({});
  model.setWhoami(std::nullopt);
  model.setDeviceSlots(std::nullopt);
  model.setNotice(std::nullopt);
  model.setPendingAction(std::nullopt);
  model.setBrowserSignIn(std::nullopt);
  model.setBrowserSignInError(std::nullopt);
  model.setSignInStep(std::nullopt);
  model.setSetupFailed(false);
  model.setSwitchingTo(std::nullopt);
  model.setSwitchHeld(false);
  model.setPausedUntil(std::nullopt);
  model.setBusy(false);
  // Set for every scene, since the signed-out ones have an empty fleet and these are the locations
  // left to show.
  model.setPublicLocations(AppModel::shippedLocations());

  switch (scene) {
    case ModelScene::signedOut: break;
    case ModelScene::signInPending:
      model.setPendingAction(AppModel::PendingAction::signIn());
      // The code in the link and the code field are the same value; change them together.
      model.setBrowserSignIn(BrowserSignIn{"dc-1", "https://example.test/link?code=WREN-2718", {}, 600, 5, "WREN-2718", true});
      break;
    case ModelScene::signingIn:
      model.setBusy(true);
      model.setSignInStep(std::string("Securing your device…"));
      break;
    case ModelScene::signedIn: signedIn(model); break;
    case ModelScene::devices: {
      signedIn(model);
      DeviceSlots slots;
      // The numbers agree with the list below: two of five slots used, two devices, the first of
      // them marked as the current one.
      slots.limit = 5;
      slots.used = 2;
      slots.currentRegistered = true;
      slots.devices = {{1, "ThinkPad X1 Carbon", "linux", "2026-01-03T10:00:00Z", true},
                       {2, "Pixel 8", "android", "2025-11-20T08:30:00Z", false}};
      model.setDeviceSlots(slots);
      break;
    }
    case ModelScene::setupFailed:
      signedIn(model);
      model.setSetupFailed(true);
      break;
    case ModelScene::switching:
      signedIn(model);
      // The target is the name of de-1 while the selection stays on lt-1, so the two ends of the
      // switch differ.
      model.setSwitchingTo(std::string("Frankfurt"));
      model.setSwitchHeld(true);
      break;
    case ModelScene::paused:
      signedIn(model);
      // A fixed instant in seconds since the epoch, not an offset from now, so each run sets the
      // same value.
      model.setPausedUntil(std::chrono::system_clock::time_point(std::chrono::seconds(1767229200)));
      break;
    case ModelScene::noticeLocationDown:
      signedIn(model);
      // Names the sample server whose status is maintenance, so notice and fleet agree.
      model.setNotice(AppModel::Notice::locationDown("Chicago", "Under maintenance"));
      break;
    case ModelScene::noticeMaintenance:
      // This scene and the retired one skip the signed-in base, so their notice stands over a
      // signed-out model.
      model.setNotice(AppModel::Notice::maintenance("Wren is under maintenance",
                                                    "We are working on the service and will be back shortly.",
                                                    std::string("2026-01-01T12:00:00Z")));
      break;
    case ModelScene::noticeRetired:
      model.setNotice(AppModel::Notice::retired("This version has been withdrawn. Please update Wren VPN.",
                                                std::string("https://example.test/download")));
      break;
    case ModelScene::noticeError:
      signedIn(model);
      model.setNotice(AppModel::Notice::error("Couldn’t change the setting", "The service could not be reached."));
      break;
    case ModelScene::noticeDeviceLimit:
      signedIn(model);
      model.setNotice(AppModel::Notice::deviceLimit());
      break;
    case ModelScene::noticeDeleteAccount:
      signedIn(model);
      model.setNotice(AppModel::Notice::deleteAccount());
      break;
  }
}

}  // namespace wren::AppModelScenes
