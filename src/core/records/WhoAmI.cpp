/*
 * Maps the caller's address and country to and from JSON through one key table; all three members
 * must be present for a read to succeed.
 */
#include "core/records/WhoAmI.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto whoKeys = json::table(              //
    json::required("ip", &WhoAmI::ip),            //
    json::required("country", &WhoAmI::country),  //
    json::required("country_name", &WhoAmI::countryName));

}  // namespace

WhoAmI WhoAmI::read(const json::Value& v) { return whoKeys.read(v); }
void WhoAmI::write(json::Ordered& out) const { whoKeys.write(*this, out); }

}  // namespace wren
