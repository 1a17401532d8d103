#pragma once
// The two records the provider leaves for the app in the shared keychain: the hop it last connected
// through ("last_hop") and why the tunnel last stopped ("last_outcome_json"). JSON with the field
// names as keys; dates are seconds since 2001-01-01.

#include <optional>
#include <string>
#include <string_view>

#include "core/tunnel/TunnelPlan.h"
#include "platform/json/EpochDate.h"
#include "platform/json/Json.h"

namespace wren {

class Keychain;

namespace SharedStore {

/// The hop the provider last connected through.
struct LastHop {
  TunnelPlan::Hop hop;
  std::string network;
  ReferenceDate at;
  std::optional<std::string> serverId;  ///< key left out when absent

  friend bool operator==(const LastHop&, const LastHop&) = default;
  static LastHop read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// Why the tunnel last stopped.
struct Outcome {
  enum class Kind { cutSpent, cutPlan, cutRemoved, failedUnreachable, failedOther };
  /// "cut_spent", "cut_plan", "cut_removed", "failed_unreachable", "failed_other".
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> kindFromRawValue(std::string_view text);

  Kind kind = Kind::failedOther;
  std::string message;
  std::string serverId;
  ReferenceDate at;

  /// The provider decided the stop itself (one of the cut kinds).
  bool isCut() const { return kind == Kind::cutSpent || kind == Kind::cutPlan || kind == Kind::cutRemoved; }

  friend bool operator==(const Outcome&, const Outcome&) = default;
  static Outcome read(const json::Value& v);  ///< throws json::Error; an unknown kind fails
  void write(json::Ordered& out) const;
};

/// The last hop ("last_hop").
void save(const LastHop& lastHop, Keychain& keychain);
std::optional<LastHop> loadLastHop(const Keychain& keychain);
void clearLastHop(Keychain& keychain);

/// The last outcome ("last_outcome_json").
void save(const Outcome& outcome, Keychain& keychain);
std::optional<Outcome> loadOutcome(const Keychain& keychain);
void clearOutcome(Keychain& keychain);

}  // namespace SharedStore
}  // namespace wren
