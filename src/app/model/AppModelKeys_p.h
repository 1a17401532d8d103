#pragma once
// The settings-store keys of the app model and the few helpers its files share.

#include <cstdint>
#include <string_view>

namespace wren::modelkeys {

inline constexpr std::string_view selectedServer = "selected_server";
inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view killSwitch = "kill_switch";
inline constexpr std::string_view onDemand = "on_demand";
inline constexpr std::string_view localSites = "local_sites";
inline constexpr std::string_view blockLan = "block_lan";
inline constexpr std::string_view skipVpn = "skip_vpn";
inline constexpr std::string_view autoConnect = "auto_connect";
inline constexpr std::string_view autoConnectTo = "auto_connect_to";
inline constexpr std::string_view favouritePlaces = "favourite_places";
inline constexpr std::string_view packetSize = "packet_size";
inline constexpr std::string_view disclosureAccepted = "disclosure_accepted";
inline constexpr std::string_view welcomeSeen = "welcome_seen";
inline constexpr std::string_view signInMethod = "sign_in_method";
inline constexpr std::string_view userTurnedOff = "user_turned_off";
inline constexpr std::string_view firstConnectCounted = "first_connect_counted";
inline constexpr std::string_view askedNotifications = "asked_notifications";
inline constexpr std::string_view installReferrerSent = "install_referrer_sent";
inline constexpr std::string_view installReferrer = "install_referrer";
inline constexpr std::string_view methodsJson = "methods_json";
inline constexpr std::string_view publicLocationsJson = "public_locations_json";
inline constexpr std::string_view whoamiCache = "whoamiCache";

/// The packet sizes a plan may carry; a stored value outside them (or not a whole number) reads as
/// the default.
inline constexpr std::int64_t packetSizeDefault = 1380;
inline constexpr std::int64_t packetSizeMin = 1280;
inline constexpr std::int64_t packetSizeMax = 1420;

}  // namespace wren::modelkeys

#include <type_traits>
#include <utility>

#include "platform/async/BlockingPool.h"

namespace wren::modeldetail {

/// Keychain work for the blocking pool: a keyring may keep a call waiting, and the main executor
/// must not wait with it. Not a coroutine, so that the closure is no temporary of a co_await
/// expression: `auto work = keychainWork(pool, [k = keychain_] { ... }); co_await std::move(work);`
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> keychainWork(BlockingPool& pool, F fn) {
  return offload(pool, std::move(fn));
}

}  // namespace wren::modeldetail
