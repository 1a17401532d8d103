/*
 * Builds one item list from either of two sources and starts a pick from it. fromFleet() decides
 * for both items() and choose(), so what a click does matches the kind of item the model currently
 * offers. It is asked again at each call, and nothing is stored between calls.
 */
#include "ui/locations/WideLocations.h"

#include "app/model/AppModel.h"
#include "core/geo/CountryFlagArtwork.h"
#include "ui/adapter/ModelAdapter.h"

namespace wren::ui {

bool WideLocations::fromFleet(const AppModel& model) {
  return model.isSignedIn() && !model.fleet().empty();
}

std::vector<WideLocations::Item> WideLocations::items(const AppModel& model) {
  std::vector<Item> out;
  if (fromFleet(model)) {
    const auto selected = model.selectedServer();
    out.reserve(model.fleet().size());
    for (const auto& server : model.fleet()) {
      // `city` carries the server's name here. With no selected server the first half of the test
      // is false, so no item is marked.
      out.push_back(Item{server.id, server.country, server.flag, server.name, !server.isOnline(),
                         selected && selected->id == server.id, server.reach == "may_fail"});
    }
    return out;
  }
  out.reserve(model.publicLocations().size());
  for (const auto& place : model.publicLocations()) {
    // Only these two words, exactly as sent, count as up for a public location.
    const bool up = place.status == "online" || place.status == "busy";
    // Public locations are never marked as selected or likely to fail.
    out.push_back(Item{place.id(), CountryFlagArtwork::code(place.country, place.flag), place.flag,
                       place.name, !up, false, false});
  }
  return out;
}

void WideLocations::choose(const Item& item, ModelAdapter& adapter) {
  AppModel& model = adapter.model();
  if (!fromFleet(model)) {
    model.setPendingAction(AppModel::PendingAction::signIn());
    return;
  }
  // The id is copied into the task because `item` may be gone by the time it runs.
  adapter.run([id = item.id](AppModel& m) { return m.select(id); });
}

}  // namespace wren::ui
