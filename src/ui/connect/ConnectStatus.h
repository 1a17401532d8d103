#pragma once
// What the connect views say about the connection: the title and the detail line under it, which
// hint row shows (the other-VPN line or the detail), and the location offered instead. Everything
// comes from a snapshot of the model's facts, so the narrow and wide screens share one table.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/tunnel/TunnelState.h"
#include "core/records/FleetServer.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

struct ConnectStatus {
  /// The model's shown state and what the texts depend on.
  struct Facts {
    TunnelState shown;
    bool signedIn = false;
    bool hasConfig = false;
    /// Another VPN app holds the traffic (the other-VPN watch).
    bool anotherVPN = false;
    /// The current connecting state has lasted `slowAfter`.
    bool slow = false;
    std::optional<std::string> signInStep;
    std::optional<std::string> pausedText;
    std::optional<std::string> connectDetail;
    std::optional<std::string> switchingText;
    std::optional<std::string> autoMovedText;
    std::optional<FleetServer> fallbackServer;
    std::optional<FleetServer> tryInsteadServer;
  };

  enum class Hint { none, otherVpn, detail };

  /// A connecting state lasting this long is slow.
  static constexpr double slowAfterSeconds = 6;

  /// Reads the model (the fallback location reads the keychain). Main executor.
  static Facts facts(const AppModel& model, bool anotherVPN, bool slow);

  /// The English title (to be looked up).
  static std::string title(const Facts& f);
  /// The detail line, already looked up through `l` where it is built of parts; "" for none. Model
  /// texts arrive looked up and stay as they are.
  static std::string detail(const Facts& f, const std::function<std::string(std::string_view)>& l);
  static Hint hint(const Facts& f);
  /// The detail is a failure (drawn in the failure colour).
  static bool failed(const Facts& f) { return f.shown.kind == TunnelState::Kind::failed; }
  /// The location the suggestion button offers: the fallback after an unreachable failure, the
  /// model's suggestion while connecting, else none.
  static std::optional<FleetServer> offered(const Facts& f);
  /// "Try {0}" with the country's name, looked up through `l`.
  static std::string offerText(const FleetServer& server, const std::function<std::string(std::string_view)>& l);
  /// The state is one the slow flag counts for (connecting or reasserting).
  static bool settling(const TunnelState& s) {
    return s.kind == TunnelState::Kind::connecting || s.kind == TunnelState::Kind::reasserting;
  }
};

}  // namespace wren::ui
