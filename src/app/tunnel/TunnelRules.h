#pragma once
// The tunnel controller's decisions that depend on nothing but their inputs: the state a service
// status maps to, the outcome read from a last-disconnect error, the state after a stop, and the
// readings of provider replies.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/tunnel/TunnelState.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Clock.h"
#include "platform/vpn/VpnError.h"

namespace wren::TunnelRules {

/// User info key of the outcome JSON in a last-disconnect error.
inline constexpr std::string_view outcomeKey = "wren_outcome";
/// An outcome in the user info counts when its date lies less than this from now, either way.
inline constexpr std::chrono::seconds outcomeFreshness{120};
inline constexpr std::string_view couldNotConnect = "Couldn\u2019t connect.";
inline constexpr std::string_view cutMessage = "Wren VPN is off. Open Wren to connect again.";
/// A provider that kept a location switch past the message deadline was stopped.
inline constexpr std::string_view switchUnanswered =
    "The VPN didn\u2019t answer the change of location and was turned off. Connect to try again.";
inline constexpr std::string_view permissionMessage = "Permission to add the VPN configuration was refused.";
inline constexpr std::string_view permissionPrefix = "Permission";
/// The reply that accepts a switch, and the walking reply that means the provider still walks.
inline constexpr std::string_view switchAccepted = "ok";
inline constexpr std::string_view stillWalking = "1";

/// The state a status maps to; nothing for invalid (0) and disconnected (1), which the stop
/// handling decides. A connected status shows as `reasserting` while `holdUntilRoad` is set; any
/// value above 5 is `disconnected`.
std::optional<TunnelState> stateForStatus(int status, bool holdUntilRoad);

/// The outcome a last-disconnect error carries. `providerDomain` is the provider's identifier, the
/// only domain whose errors are read. A fresh outcome in the user info wins over the code; a stale one
/// gives nothing; an unreadable one falls back to the code (3 unreachable, 2 the cut named by the
/// description, others failed). Built outcomes have an empty server and `now` as their date.
std::optional<SharedStore::Outcome> outcomeFromError(const VpnError& error, std::string_view providerDomain,
                                                     Clock::WallTime now);

/// The stored outcome as the controller acts on it: of the kinds the shared record holds, only
/// "cut_removed", "failed_unreachable" and "failed_other"; the provider's other cut kinds stay in the
/// record (for whoever reads it) but count here as no outcome.
std::optional<SharedStore::Outcome> actionable(const std::optional<SharedStore::Outcome>& stored);
/// The one kind handed to the app model as the pending outcome.
inline constexpr SharedStore::Outcome::Kind pendingKind = SharedStore::Outcome::Kind::cutRemoved;

/// What a stop leads to, given the stored outcome (as `actionable` reads it) and the state before it.
struct AfterStop {
  TunnelState state;
  bool clearStored = false;    ///< the stored outcome became a failed state and is deleted
  bool publishPending = false; ///< the stored outcome is a cut, handed to the app model
};
AfterStop afterStop(const std::optional<SharedStore::Outcome>& stored, const TunnelState& before);

/// A reply as text: nothing for no reply, an empty one or one that is not UTF-8.
std::optional<std::string> replyText(std::optional<std::string> raw);

/// "switch", a line feed and the plan's JSON; the bare word when the plan does not encode.
std::string switchMessage(const std::optional<std::string>& planJson);

/// The "rx_bytes=" and "tx_bytes=" lines of a "runtime" reply (a later line wins; a value that is
/// not a signed 64-bit decimal, including one that overflows, reads as 0). Lines end at a line feed
/// that no carriage return precedes.
std::pair<std::int64_t, std::int64_t> parseCounters(std::string_view reply);

/// A pause reply: Unix seconds as a decimal number; a date only when it is above `after`.
std::optional<Clock::WallTime> pauseEnd(const std::optional<std::string>& reply, double after);

/// A probe reply: nothing when it is missing or not a JSON object; present without a number when it
/// has no integer "ms".
std::optional<std::optional<std::int64_t>> probeResult(const std::optional<std::string>& reply);

/// Unix seconds of a wall-clock time, with fraction.
double unixSeconds(Clock::WallTime t);

}  // namespace wren::TunnelRules
