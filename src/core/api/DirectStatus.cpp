/*
 * Reads and writes the status reply through one key table, whose single key is optional, so a
 * reply without it still reads.
 */
#include "core/api/DirectStatus.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto statusKeys = json::table(json::optional("linux_direct", &ApiClient::DirectStatus::direct));

}  // namespace

ApiClient::DirectStatus ApiClient::DirectStatus::read(const json::Value& v) { return statusKeys.read(v); }
void ApiClient::DirectStatus::write(json::Ordered& out) const { statusKeys.write(*this, out); }

}  // namespace wren
