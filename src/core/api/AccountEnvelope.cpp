/*
 * Reads and writes the account envelope through one key table, so both directions use the same
 * "account" key.
 */
#include "core/api/AccountEnvelope.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto envelopeKeys = json::table(json::required("account", &ApiClient::AccountEnvelope::account));

}  // namespace

ApiClient::AccountEnvelope ApiClient::AccountEnvelope::read(const json::Value& v) { return envelopeKeys.read(v); }
void ApiClient::AccountEnvelope::write(json::Ordered& out) const { envelopeKeys.write(*this, out); }

}  // namespace wren
