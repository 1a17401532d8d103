/*
 * Maps the four keys of a pending TV sign-in to their members through one table used for both
 * reading and writing; a missing key makes the read throw.
 */
#include "core/api/TvPending.h"

#include "platform/json/KeyTable.h"

namespace wren {

namespace {
using Pending = ApiClient::TvPending;
const auto tvPendingKeys = json::table(                   //
    json::required("label", &Pending::label),        //
    json::required("platform", &Pending::platform),  //
    json::required("country", &Pending::country),    //
    json::required("expires_in", &Pending::expiresIn));
}  // namespace

Pending Pending::read(const json::Value& v) { return tvPendingKeys.read(v); }
void Pending::write(json::Ordered& out) const { tvPendingKeys.write(*this, out); }

}  // namespace wren
