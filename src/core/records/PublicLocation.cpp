/*
 * Maps the pre-sign-in locations and their enclosing answer to and from JSON, with one key table
 * for each record that serves both reading and writing.
 */
#include "core/records/PublicLocation.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto locationKeys = json::table(                  //
    json::required("name", &PublicLocation::name),      //
    json::required("country", &PublicLocation::country),  //
    json::required("flag", &PublicLocation::flag),      //
    json::required("status", &PublicLocation::status));

// The locations key must be present, although its list may be empty; the suggested order may be
// missing and then stays nullopt, distinct from an empty list.
const auto responseKeys = json::table(                         //
    json::required("locations", &LocationsResponse::locations),  //
    json::optional("api_order", &LocationsResponse::apiOrder));

}  // namespace

PublicLocation PublicLocation::read(const json::Value& v) { return locationKeys.read(v); }
void PublicLocation::write(json::Ordered& out) const { locationKeys.write(*this, out); }
LocationsResponse LocationsResponse::read(const json::Value& v) { return responseKeys.read(v); }
void LocationsResponse::write(json::Ordered& out) const { responseKeys.write(*this, out); }

}  // namespace wren
