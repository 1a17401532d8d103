#pragma once
// What the tray panel's map strip draws: one pin per half-degree cell where the service has servers
// (one per public location before sign-in), the selected pin, and the route from the user's own
// country to the selection with its phase.

#include <optional>
#include <string>
#include <vector>

#include "app/tunnel/TunnelState.h"
#include "core/geo/Coordinate.h"
#include "core/geo/MapRoute.h"
#include "core/records/FleetServer.h"
#include "core/records/PublicLocation.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

struct TrayMapPlan {
  struct Pin {
    std::string id;
    UnitPoint point;
    std::string label;
    friend bool operator==(const Pin&, const Pin&) = default;
  };

  struct Facts {
    bool signedIn = false;
    std::vector<FleetServer> fleet;
    std::vector<PublicLocation> publicLocations;
    std::optional<FleetServer> selectedServer;
    std::optional<std::string> homeCountry;
    /// The tunnel controller's own state.
    TunnelState tunnel;
    bool anotherVPN = false;
  };

  /// Main executor.
  static Facts facts(const AppModel& model, bool anotherVPN);

  /// The cell of a place: round(latitude × 2), ",", round(longitude × 2), halves away from zero, and
  /// never "-0". Pure.
  static std::string cellKey(double latitude, double longitude);
  static std::vector<Pin> pins(const Facts& f);
  static std::optional<std::string> selectedPinId(const Facts& f);
  static MapRoute::Phase phase(const Facts& f);
  static std::optional<MapRoute> route(const Facts& f);
};

}  // namespace wren::ui
