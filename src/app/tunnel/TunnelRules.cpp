/*
 * Turns what the VPN service and the tunnel provider report into plain values, keeping no state
 * between calls. A status number becomes a state, except that a stopped status gives nothing: the
 * result then depends on afterStop, which weighs the stored outcome against the state before the
 * stop. Outcomes can also be built from a last-disconnect error, by its JSON first and its code
 * second. Provider replies are read strictly: a malformed pause or probe reply gives nothing,
 * while unreadable counters read as 0.
 */
#include "app/tunnel/TunnelRules.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/probe/LatencySignal.h"
#include "core/text/Decimal.h"
#include "platform/bytes/Bytes.h"
#include "platform/text/Ascii.h"
#include "platform/vpn/VpnService.h"

namespace wren::TunnelRules {

namespace {

using Kind = TunnelState::Kind;
using Outcome = SharedStore::Outcome;

}  // namespace

// Converts through ReferenceDate so that outcomeFromError subtracts two times on the same scale.
double unixSeconds(Clock::WallTime t) {
  return ReferenceDate::from(t).unixSeconds();
}

std::optional<TunnelState> stateForStatus(int status, bool holdUntilRoad) {
  const auto known = vpnStatusOf(status);
  // A number no status has comes from a newer service: nothing we can trust is up.
  if (!known) return TunnelState::of(Kind::disconnected);
  switch (*known) {
    case VpnStatus::invalid:
    case VpnStatus::disconnected:
      return std::nullopt;
    case VpnStatus::connecting:
      return TunnelState::of(Kind::connecting);
    case VpnStatus::connected:
      return TunnelState::of(holdUntilRoad ? Kind::reasserting : Kind::connected);
    case VpnStatus::reasserting:
      return TunnelState::of(Kind::reasserting);
    case VpnStatus::disconnecting:
      return TunnelState::of(Kind::disconnecting);
  }
  // Reached only by a value that no case above names; it ends like an unknown number.
  return TunnelState::of(Kind::disconnected);
}

std::optional<Outcome> outcomeFromError(const VpnError& error, std::string_view providerDomain, Clock::WallTime now) {
  if (error.domain() != providerDomain) return std::nullopt;
  auto info = error.userInfo().find(std::string(outcomeKey));
  if (info != error.userInfo().end() && info->is_string()) {
    try {
      auto outcome = json::decode<Outcome>(info->get_ref<const std::string&>());
      double age = unixSeconds(now) - outcome.at.unixSeconds();
      // The bound is strict and ignores the sign, so a clock that moved back is tolerated: 119
      // seconds off counts, exactly 120 does not. A stale outcome returns here instead of falling
      // through, so the code below cannot revive an old stop as one dated now.
      if (std::fabs(age) < static_cast<double>(outcomeFreshness.count())) return outcome;
      return std::nullopt;
    } catch (const json::Error&) {
      // An unreadable outcome: the code decides.
    }
  }
  Outcome built;
  built.at = ReferenceDate::from(now);
  switch (error.code()) {
    case 3:
      built.kind = Outcome::Kind::failedUnreachable;
      built.message = error.description();
      return built;
    case 2: {
      // For this code the description holds the raw name of a kind, not text for the user, hence
      // the fixed message below.
      auto kind = Outcome::kindFromRawValue(error.description());
      if (!kind) return std::nullopt;
      built.kind = *kind;
      built.message = std::string(cutMessage);
      return built;
    }
    default:
      built.kind = Outcome::Kind::failedOther;
      built.message = error.description();
      return built;
  }
}

std::optional<Outcome> actionable(const std::optional<Outcome>& stored) {
  if (!stored) return std::nullopt;
  switch (stored->kind) {
    case Outcome::Kind::cutRemoved:
    case Outcome::Kind::failedUnreachable:
    case Outcome::Kind::failedOther:
      return stored;
    case Outcome::Kind::cutSpent:
    case Outcome::Kind::cutPlan:
      break;
  }
  return std::nullopt;
}

AfterStop afterStop(const std::optional<Outcome>& record, const TunnelState& before) {
  const auto stored = actionable(record);
  auto disconnected = TunnelState::of(Kind::disconnected);
  // The order of the checks matters. A cut is tested first, so it replaces even an earlier
  // failure; after that, a failed state keeps its own message whatever else is stored.
  if (stored && stored->kind == pendingKind) return {disconnected, false, true};
  if (before.is(Kind::failed)) return {before, false, false};
  if (stored && stored->kind == Outcome::Kind::failedUnreachable) {
    if (before.is(Kind::connecting) || before.is(Kind::connected) || before.is(Kind::reasserting)) {
      return {TunnelState::failed(stored->message, true), true, false};
    }
    return {disconnected, false, false};
  }
  if (stored && stored->kind == Outcome::Kind::failedOther) {
    if (before.is(Kind::connecting)) return {TunnelState::failed(stored->message, false), true, false};
    return {disconnected, false, false};
  }
  // No actionable outcome explains the stop. Connecting with a stored cutSpent lands here, since
  // actionable drops that kind, and becomes a failure with the general message; from connected the
  // same record gives plain disconnected.
  if (before.is(Kind::connecting)) return {TunnelState::failed(std::string(couldNotConnect), false), false, false};
  return {disconnected, false, false};
}

std::optional<std::string> replyText(std::optional<std::string> raw) {
  if (!raw || raw->empty() || !ascii::validUtf8(*raw)) return std::nullopt;
  return raw;
}

std::string switchMessage(const std::optional<std::string>& planJson) {
  if (!planJson || !ascii::validUtf8(*planJson)) return "switch";
  return "switch\n" + *planJson;
}

std::pair<std::int64_t, std::int64_t> parseCounters(std::string_view reply) {
  std::int64_t rx = 0, tx = 0;
  std::size_t start = 0;
  auto take = [&](std::string_view line) {
    if (line.empty()) return;
    for (auto [prefix, out] : {std::pair<std::string_view, std::int64_t*>{"rx_bytes=", &rx}, {"tx_bytes=", &tx}}) {
      // An unreadable later value resets the counter: "rx_bytes=5", a line feed, then "rx_bytes=x"
      // gives 0, not 5.
      if (line.substr(0, prefix.size()) == prefix) *out = text::parseDecimal(line.substr(prefix.size())).value_or(0);
    }
  };
  for (std::size_t i = 0; i < reply.size(); ++i) {
    // A carriage return and line feed form one character that does not end a line.
    if (reply[i] == '\n' && !(i > 0 && reply[i - 1] == '\r')) {
      take(reply.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last line needs no line feed; after a closing one the rest is empty and take ignores it.
  take(reply.substr(start));
  return {rx, tx};
}

std::optional<Clock::WallTime> pauseEnd(const std::optional<std::string>& reply, double after) {
  if (!reply) return std::nullopt;
  double seconds = 0;
  auto [end, ec] = std::from_chars(reply->data(), reply->data() + reply->size(), seconds);
  // The whole reply must be the number, so a trailing line feed or unit refuses it. from_chars
  // also accepts "inf" and "nan", which the finite check turns away.
  if (ec != std::errc() || end != reply->data() + reply->size() || !std::isfinite(seconds)) return std::nullopt;
  if (!(seconds > after)) return std::nullopt;
  return unixTimePoint(seconds);
}

std::optional<std::optional<std::int64_t>> probeResult(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  auto decoded = LatencySignal::decodeReply(toBytes(*reply));
  if (!decoded) return std::nullopt;
  // An empty ms still fills the outer optional, so callers can tell an answer without a number
  // from no readable answer.
  return decoded->ms;
}

}  // namespace wren::TunnelRules
