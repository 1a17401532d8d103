/*
 * Maps the sign-in method flags to and from JSON through one key table in which a missing flag
 * reads as false.
 */
#include "core/records/SignInMethods.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// The first three flags tolerate absence but not a wrong type, whereas connect_keys tolerates
// both.
const auto methodKeys = json::table(                           //
    json::defaulted("google", &SignInMethods::google, false),  //
    json::defaulted("email", &SignInMethods::email, false),    //
    json::defaulted("apple", &SignInMethods::apple, false),    //
    json::lenient("connect_keys", &SignInMethods::connectKeys, false));

}  // namespace

SignInMethods SignInMethods::read(const json::Value& v) { return methodKeys.read(v); }
void SignInMethods::write(json::Ordered& out) const { methodKeys.write(*this, out); }

}  // namespace wren
