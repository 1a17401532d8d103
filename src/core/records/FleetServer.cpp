/*
 * Turns fleet JSON into records and back through static key tables, the same table serving both
 * directions. Reading a server runs its table first and then settles the port from the raw object,
 * whereas writing is the table alone. The query methods work from the stored fields: availability
 * comes from the status text, relay candidates from the two probe fields.
 */
#include "core/records/FleetServer.h"

#include "core/records/NonEmpty.h"
#include "core/text/Unicode.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

using PingVia = FleetServer::PingVia;

// Both ends count as usable: 0 and 2000 pass, -1 and 2001 do not. The single relay and the relay
// list share this test.
bool usableVia(const PingVia& p) { return !p.host.empty() && p.addMs >= 0 && p.addMs <= 2000; }

// Filters twice: the element reader deals with entries that do not read as a relay, then the erase
// removes those that read but are unusable. Survivors keep their order.
std::vector<PingVia> readPingVias(const json::Value& v) {
  auto all = json::dropBadElements<PingVia>(json::ReadOptions{true})(v);
  std::erase_if(all, [](const PingVia& p) { return !usableVia(p); });
  return all;
}

const auto pingKeys = json::table(                         //
    json::required("host", &PingVia::host),                //
    json::required("add_ms", &PingVia::addMs).acceptWholeFloats());

const auto fleetServerKeys = json::table(                                                                 //
    json::required("id", &FleetServer::id),                                                          //
    json::required("name", &FleetServer::name),                                                      //
    json::defaulted("country", &FleetServer::country, ""),                                           //
    json::defaulted("flag", &FleetServer::flag, ""),                                                 //
    json::defaulted("host", &FleetServer::host, ""),                                                 //
    json::defaulted("port", &FleetServer::port, 0).acceptWholeFloats(),                              //
    json::defaulted("ports", &FleetServer::ports, {}).acceptWholeFloats(),                           //
    json::defaulted("status", &FleetServer::status, "online"),                                       //
    json::optional("note", &FleetServer::note).then(nonEmpty),                                   //
    json::optional("latitude", &FleetServer::latitude),                                              //
    json::optional("longitude", &FleetServer::longitude),                                           //
    json::lenient("reach", &FleetServer::reach, "ok").keepIf([](const std::string& r) {
      // Exact, case-sensitive comparison, so "Relay" is not one of the kept words.
      return r == "ok" || r == "relay" || r == "may_fail";
    }),
    json::lenient("ping_via", &FleetServer::pingVia).keepIf(usableVia),                                 //
    json::lenient("ping_vias", &FleetServer::pingVias, {}).reading(readPingVias),                    //
    json::lenient("est_ms", &FleetServer::estMs).acceptWholeFloats().keepIf([](std::int64_t ms) {
      // Inclusive bounds: 1 and 5000 are kept, 0 and 5001 are not.
      return ms >= 1 && ms <= 5000;
    }));

const auto fleetKeys = json::table(                           //
    json::required("servers", &FleetResponse::servers),       //
    json::optional("api_order", &FleetResponse::apiOrder));

}  // namespace

PingVia PingVia::read(const json::Value& v) { return pingKeys.read(v); }
void PingVia::write(json::Ordered& out) const { pingKeys.write(*this, out); }

FleetServer FleetServer::read(const json::Value& v) {
  FleetServer s = fleetServerKeys.read(v);
  // The table gives a missing port the value 0, which looks the same as a 0 that was sent, so the
  // raw object is asked for the key. Without "port", ports [443, 8443] give 443; a sent "port": 0
  // stays 0 whatever the list holds.
  if (!json::has(v, "port")) s.port = s.ports.empty() ? 0 : s.ports.front();
  return s;
}
void FleetServer::write(json::Ordered& out) const { fleetServerKeys.write(*this, out); }

bool FleetServer::isOnline() const {
  // Lower-cases a copy, so the field keeps the spelling that write sends out.
  std::string s = unicode::lower(status);
  return s == "online" || s == "up" || s == "busy";
}

std::optional<std::string> FleetServer::unavailableReason() const {
  if (isOnline()) return std::nullopt;
  // The reader already passes notes through nonEmpty; the empty check covers records filled in
  // code.
  if (note && !note->empty()) return note;
  if (unicode::lower(status) == "maintenance") return "Under maintenance";
  return "Temporarily offline";
}

// The two fields are not merged: once the list has an entry, a different single relay is ignored.
std::vector<PingVia> FleetServer::relayCandidates() const {
  if (!pingVias.empty()) return pingVias;
  if (pingVia) return {*pingVia};
  return {};
}

FleetResponse FleetResponse::read(const json::Value& v) { return fleetKeys.read(v); }
void FleetResponse::write(json::Ordered& out) const { fleetKeys.write(*this, out); }

}  // namespace wren
