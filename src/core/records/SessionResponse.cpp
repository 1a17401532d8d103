/*
 * Maps the sign-in and refresh answers to and from JSON, one key table per record. The nested
 * account, fleet and device are records with their own readers, so this code handles just the
 * outer members.
 */
#include "core/records/SessionResponse.h"

#include "platform/json/KeyTable.h"

namespace wren {
namespace {

// Account and both tokens are needed for the read to succeed; the rest may be absent. Callers must
// therefore test the fleet, device and lifetime before using them.
const auto sessionKeys = json::table(                                              //
    json::required("account", &SessionResponse::account),                        //
    json::required("access_token", &SessionResponse::accessToken),               //
    json::required("refresh_token", &SessionResponse::refreshToken),             //
    json::optional("expires_in", &SessionResponse::expiresIn).acceptWholeFloats(),  //
    json::optional("fleet", &SessionResponse::fleet),                            //
    json::optional("device", &SessionResponse::device),                          //
    json::optional("device_server_id", &SessionResponse::deviceServerId));

// Both tokens are required here as well, so a refresh answer without a new refresh token fails to
// read.
const auto refreshKeys = json::table(                                            //
    json::required("access_token", &RefreshResponse::accessToken),               //
    json::required("refresh_token", &RefreshResponse::refreshToken),             //
    json::optional("expires_in", &RefreshResponse::expiresIn).acceptWholeFloats());

}  // namespace

SessionResponse SessionResponse::read(const json::Value& v) { return sessionKeys.read(v); }
void SessionResponse::write(json::Ordered& out) const { sessionKeys.write(*this, out); }
RefreshResponse RefreshResponse::read(const json::Value& v) { return refreshKeys.read(v); }
void RefreshResponse::write(json::Ordered& out) const { refreshKeys.write(*this, out); }

}  // namespace wren
