/*
 * Ties both members of the answer to their JSON keys in one table, which reading and writing share
 * so that the two cannot drift apart.
 */
#include "core/api/BatchAnswer.h"

#include "platform/json/KeyTable.h"

namespace wren {

namespace {
const auto keys = json::table(                            //
    json::required("profiles", &ApiClient::BatchAnswer::profiles),  //
    json::optional("failed", &ApiClient::BatchAnswer::failed));
}  // namespace

ApiClient::BatchAnswer ApiClient::BatchAnswer::read(const json::Value& v) { return keys.read(v); }
void ApiClient::BatchAnswer::write(json::Ordered& out) const { keys.write(*this, out); }

}  // namespace wren
