/*
 * Turns either the fleet or the public locations into one common entry type, so later code needn't
 * know the source. The fleet wins only when the user is signed in and it holds servers; until then
 * the public list is used.
 */
#include "ui/locations/LocationOrder.h"

#include "app/model/AppModel.h"

namespace wren::ui {

std::vector<LocationOrder::Entry> LocationOrder::all(const AppModel& model) {
  std::vector<Entry> out;
  if (model.isSignedIn() && !model.fleet().empty()) {
    const auto selected = model.selectedServer();
    out.reserve(model.fleet().size());
    for (const auto& server : model.fleet()) {
      Entry e;
      e.id = server.id;
      e.country = server.country;
      e.flag = server.flag;
      e.city = server.name;
      e.online = server.isOnline();
      e.reason = server.unavailableReason();
      // With no server selected the left side is false and the pointer isn't read.
      e.selected = selected && selected->id == server.id;
      e.latency = model.liveLatency(server.id);
      e.mayFail = server.reach == "may_fail";
      e.signal = model.signal(server.id);
      out.push_back(std::move(e));
    }
    return out;
  }
  out.reserve(model.publicLocations().size());
  for (const auto& place : model.publicLocations()) {
    // Selection, latency, reason, may-fail and signal keep their defaults here, so a public
    // location never counts as selected.
    Entry e;
    e.id = place.id();
    e.country = place.country;
    e.flag = place.flag;
    e.city = place.name;
    // Only these two words, exactly as sent, count as up for a public location.
    e.online = place.status == "online" || place.status == "busy";
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace wren::ui
