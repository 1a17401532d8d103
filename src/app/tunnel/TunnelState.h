#pragma once
// The tunnel state the app shows and reacts to.

#include <string>

namespace wren {

struct TunnelState {
  /// The one list of the tunnel's cases. Screens name them after these (ui/tunnel/TunnelLook) and
  /// check there that none is missing.
  enum class Kind { failed, disconnected, connecting, connected, disconnecting, reasserting };
  /// How many cases `Kind` has (its last case plus one).
  static constexpr int kindCount = static_cast<int>(Kind::reasserting) + 1;

  Kind kind = Kind::disconnected;
  /// Only for `failed`: the text shown, and whether the server could not be reached.
  std::string message;
  bool unreachable = false;

  static TunnelState failed(std::string message, bool unreachable) {
    return {Kind::failed, std::move(message), unreachable};
  }
  static TunnelState of(Kind kind) { return {kind, {}, false}; }

  bool is(Kind k) const { return kind == k; }
  /// True only for `connected`.
  bool isOn() const { return kind == Kind::connected; }
  /// True for `connecting`, `disconnecting` and `reasserting`.
  bool isBusy() const { return kind == Kind::connecting || kind == Kind::disconnecting || kind == Kind::reasserting; }

  /// Same case, and for `failed` the same message and flag.
  friend bool operator==(const TunnelState& a, const TunnelState& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Kind::failed || (a.message == b.message && a.unreachable == b.unreachable);
  }
};

}  // namespace wren
