/*
 * Maps the signed-in account to and from JSON through one key table, so reading and writing cannot
 * drift apart in their key names.
 */
#include "core/records/Account.h"

#include "core/records/NonEmpty.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// The fallbacks repeat the member initialisers of Account (limit 1, both flags false); change them
// together.
const auto accountKeys = json::table(                                    //
    json::required("account_number", &Account::accountNumber),         //
    json::optional("email", &Account::email).then(nonEmpty),            //
    json::defaulted("device_limit", &Account::deviceLimit, 1).acceptWholeFloats(),  //
    json::defaulted("via_google", &Account::viaGoogle, false),          //
    json::defaulted("dns_blocking", &Account::dnsBlocking, false));

}  // namespace

Account Account::read(const json::Value& v) { return accountKeys.read(v); }
void Account::write(json::Ordered& out) const { accountKeys.write(*this, out); }

}  // namespace wren
