/*
 * Reads and writes the device-code answer through one key table, in which all six members are
 * required, so a partial answer fails to read instead of leaving blanks.
 */
#include "core/records/LinkStarted.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// The two durations may also arrive as whole floats, such as 600.0 for 600.
const auto linkKeys = json::table(                                                   //
    json::required("device_code", &LinkStarted::deviceCode),                        //
    json::required("user_code", &LinkStarted::userCode),                            //
    json::required("verification_uri", &LinkStarted::verificationUri),              //
    json::required("verification_uri_complete", &LinkStarted::verificationUriComplete),  //
    json::required("expires_in", &LinkStarted::expiresIn).acceptWholeFloats(),      //
    json::required("interval", &LinkStarted::interval).acceptWholeFloats());

}  // namespace

LinkStarted LinkStarted::read(const json::Value& v) { return linkKeys.read(v); }
void LinkStarted::write(json::Ordered& out) const { linkKeys.write(*this, out); }

}  // namespace wren
