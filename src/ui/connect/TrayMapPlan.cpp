/*
 * Works out the map strip from a `Facts` value, so everything after `facts` runs without the
 * model. Fleet servers are used when there are any and the user is signed in, public locations
 * otherwise. The pins and the selected id make that choice through the same test, so their ids are
 * of the same kind. The route relies on this: it looks up the selected id among the pins and takes
 * its end point from the match.
 */
#include "ui/connect/TrayMapPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/model/AppModel.h"
#include "core/geo/CountryCentroids.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/ServerGeo.h"
#include "core/geo/WorldDots.h"

namespace wren::ui {
namespace {

bool fleetMode(const TrayMapPlan::Facts& f) { return f.signedIn && !f.fleet.empty(); }

std::string half(double degrees) {
  // std::round rounds halves away from zero; adding 0.0 turns a -0 into 0.
  const double r = std::round(degrees * 2) + 0.0;
  char out[32];
  std::snprintf(out, sizeof out, "%.0f", r);
  return out;
}

// The cast to unsigned char is needed because `toupper` is undefined for negative values, which
// bytes above 127 can be.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TrayMapPlan::Facts TrayMapPlan::facts(const AppModel& model, bool anotherVPN) {
  return {model.isSignedIn(), model.fleet(),        model.publicLocations(), model.selectedServer(),
          model.homeCountry(), model.tunnel().state(), anotherVPN};
}

// For example, 51.26 and -0.1 double to 102.52 and -0.2, which round to 103 and -0, so the key is
// "103,0".
std::string TrayMapPlan::cellKey(double latitude, double longitude) { return half(latitude) + "," + half(longitude); }

std::vector<TrayMapPlan::Pin> TrayMapPlan::pins(const Facts& f) {
  std::vector<Pin> out;
  const auto& dots = WorldDots::shared();
  if (fleetMode(f)) {
    const std::optional<std::string> selected = f.selectedServer ? std::optional(f.selectedServer->id) : std::nullopt;
    struct Cell {
      std::string key;
      const FleetServer* server;
      Coordinate at;
    };
    // A vector keeps the cells in the order the fleet first reaches them, and the pins come out in
    // that order. The server pointers refer into `f.fleet`, which is not changed here.
    std::vector<Cell> cells;
    for (const auto& server : f.fleet) {
      auto at = ServerGeo::coordinate(server.name, server.country, server.latitude, server.longitude);
      if (!at) continue;
      auto key = cellKey(at->lat, at->lon);
      auto it = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.key == key; });
      if (it == cells.end()) {
        cells.push_back({std::move(key), &server, *at});
      } else if (selected && server.id == *selected) {
        // The first server in a cell normally names the pin, but the selected one takes it over.
        // Otherwise its id would be on no pin, and the route would find no server end.
        it->server = &server;
        it->at = *at;
      }
    }
    for (const auto& c : cells) out.push_back({c.server->id, dots.project(c.at.lat, c.at.lon), c.server->name});
    return out;
  }
  for (const auto& place : f.publicLocations) {
    auto at = ServerGeo::coordinate(place.name, place.country, std::nullopt, std::nullopt);
    if (!at) continue;
    // This id must be built exactly as in `selectedPinId`, since `route` compares the two as text.
    out.push_back({place.country + "/" + place.name, dots.project(at->lat, at->lon), place.name});
  }
  return out;
}

std::optional<std::string> TrayMapPlan::selectedPinId(const Facts& f) {
  if (fleetMode(f)) return f.selectedServer ? std::optional(f.selectedServer->id) : std::nullopt;
  // Outside fleet mode the first public location counts as the selection.
  if (f.publicLocations.empty()) return std::nullopt;
  return f.publicLocations.front().country + "/" + f.publicLocations.front().name;
}

MapRoute::Phase TrayMapPlan::phase(const Facts& f) {
  // Tested first, so another VPN turns the phase off even while our own tunnel is on.
  if (f.anotherVPN) return MapRoute::Phase::off;
  if (f.tunnel.isOn()) return MapRoute::Phase::connected;
  if (f.tunnel.kind == TunnelState::Kind::connecting || f.tunnel.kind == TunnelState::Kind::reasserting) {
    return MapRoute::Phase::connecting;
  }
  return MapRoute::Phase::off;
}

std::optional<MapRoute> TrayMapPlan::route(const Facts& f) {
  if (!f.homeCountry) return std::nullopt;
  const auto home = CountryCentroids::coordinate(*f.homeCountry);
  if (!home) return std::nullopt;
  MapRoute route;
  route.phase = phase(f);
  route.home = WorldDots::shared().project(home->lat, home->lon);
  if (const auto id = selectedPinId(f)) {
    const auto all = pins(f);
    auto pin = std::find_if(all.begin(), all.end(), [&](const Pin& p) { return p.id == *id; });
    if (pin != all.end()) {
      std::string code;
      if (f.selectedServer) {
        code = CountryFlagArtwork::code(f.selectedServer->country, f.selectedServer->flag);
      } else if (!f.publicLocations.empty()) {
        code = CountryFlagArtwork::code(f.publicLocations.front().country, f.publicLocations.front().flag);
      } else {
        code = CountryFlagArtwork::code("", std::nullopt);
      }
      // A server in the home country gets no end point, leaving just the home point and the phase.
      // Case is ignored, so "de" and "DE" count as the same country.
      if (upper(code) != upper(*f.homeCountry)) route.server = pin->point;
    }
  }
  return route;
}

}  // namespace wren::ui
