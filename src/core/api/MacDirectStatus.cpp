/*
 * One key table serves both directions of this status reply, and since its single key is optional,
 * a missing record is no error.
 */
#include "core/api/MacDirectStatus.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto statusKeys = json::table(json::optional("linux_direct", &ApiClient::MacDirectStatus::macDirect));

}  // namespace

ApiClient::MacDirectStatus ApiClient::MacDirectStatus::read(const json::Value& v) { return statusKeys.read(v); }
void ApiClient::MacDirectStatus::write(json::Ordered& out) const { statusKeys.write(*this, out); }

}  // namespace wren
