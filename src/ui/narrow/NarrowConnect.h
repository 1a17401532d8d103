#pragma once
// The rules of the narrow connect screen: which arrangement a size takes, the hero's size, the texts
// of the hero and of the address rows, the location card and the server tile, and the quick-location
// chips with their frozen order. Pure functions over the model's facts; GUI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/tunnel/TunnelState.h"
#include "core/probe/LatencyGrade.h"
#include "core/probe/LatencyRank.h"
#include "core/records/FleetServer.h"
#include "core/records/PublicLocation.h"
#include "ui/connect/ConnectStatus.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

struct NarrowConnect {
  // ---- arrangement ---------------------------------------------------------------------------------

  enum class Layout { phone, regular, wide };
  /// Phone below 600 points, wide from 620, the regular column between, and always with large text.
  static Layout layout(double width, bool largeText);
  /// The header's width in the scrolling arrangements.
  static double headerWidth(double width, bool largeText);

  struct Hero {
    bool compact = false;
    double diameter = 0;
  };
  /// `width` 0: none given. `newLook`: the new-look column's orb, between 200 and 248 points.
  static Hero hero(double height, bool tablet, bool wide, double width, bool largeText, bool newLook = false);

  // ---- state and texts -----------------------------------------------------------------------------

  /// Connected with a pause end time set.
  static bool paused(const TunnelState& shown, bool pauseSet) { return shown.isOn() && pauseSet; }
  /// The address is the tunnel's (or about to be): connected, connecting or reasserting.
  static bool ipIsNew(const TunnelState& shown);
  /// "Checking…", the address, or "Unavailable" (English).
  static std::string currentAddress(const TunnelState& shown, const std::optional<std::string>& ip);
  /// The hero's title (English, or the sign-in step as it is).
  static std::string title(const ConnectStatus::Facts& f, bool paused, bool leading, bool quiet);
  /// The hero's sub-line before lookup ("" for none); a failure unreachable without a fallback comes
  /// looked up through `l`, joined by one space.
  static std::string detail(const ConnectStatus::Facts& f, const std::function<std::string(std::string_view)>& l);

  /// The new-look hero's centred line (English, or `detail` as it is): the sub-line, else "Anyone can
  /// see your IP address" while disconnected and signed in, else "".
  static std::string newLookLine(const ConnectStatus::Facts& f, const std::string& detail);
  /// The new-look column's gap between its parts: 14 from 760 points of height, else 10.
  static double newLookGap(double height) { return height >= 760 ? 14 : 10; }

  // ---- location card and server tile ---------------------------------------------------------------

  enum class Speed { none, bars, ping };
  struct Place {
    std::string code;      ///< flag code
    std::string title;     ///< a country's name, or "Choose a location" (English)
    bool titleLookup = false;
    std::string subtitle;  ///< English (a reason, a name)
    bool down = false;
    Speed speed = Speed::none;
    double fill = 0;        ///< bars filled: 1, 0.66 or 0.33
    bool amber = false;     ///< the bars in the warning colour
    std::optional<std::int64_t> ms;  ///< the ping shown beside the bars
  };
  struct PlaceFacts {
    std::optional<FleetServer> server;
    std::optional<PublicLocation> firstPublic;
    TunnelState shown;
    std::optional<std::int64_t> pingMs;
    std::optional<LatencyGrade> grade;  ///< of the server's signal
  };
  static PlaceFacts placeFacts(const AppModel& model);
  /// The server tile: reason or name, the ping mark while connected, else bars from the probed grade.
  static Place tile(const PlaceFacts& f);
  /// The location card's sub-line and bars: the ping joined to the name while connected.
  static Place card(const PlaceFacts& f);
  /// The bars of a round trip: 1 below 80 ms, 0.66 below 160, else 0.33 (amber).
  static double pingFill(std::int64_t ms) { return ms < 80 ? 1.0 : ms < 160 ? 0.66 : 0.33; }

  // ---- IP badge ------------------------------------------------------------------------------------

  struct Badge {
    const char* icon;
    const char* fill;
    double fillOpacity;
    const char* ring;
    double ringOpacity;
    const char* ink;
  };
  static Badge ipBadge(bool live);
};

/// The quick-location chips of the signed-in strip: the selected server, then the others (online
/// first, then by rank, ties in fleet order). Once every other server has a rank the order is frozen
/// for the selection; servers that join later follow it in their ranking, servers that leave drop
/// out. A new selection or the strip leaving the screen ends the frozen order.
class NarrowChipStrip {
 public:
  struct Ranking {
    std::vector<FleetServer> sorted;  ///< the others, best first
    bool allRanked = true;
  };
  static Ranking rank(const std::vector<FleetServer>& fleet, const std::optional<std::string>& selectedId,
                      const LatencyRank::LatencyMap& latency, const LatencyRank::StaleSet& stale);
  /// The chips for this build: the selected server (when any), then the others in the frozen order
  /// when it was taken for this selection, else in `ranking` order.
  std::vector<FleetServer> chips(const std::optional<FleetServer>& selected, const Ranking& ranking) const;
  /// Runs when the strip appears and whenever the selection or the all-ranked flag changes.
  void settle(const std::optional<std::string>& selectedId, const Ranking& ranking);
  /// The strip left the screen.
  void reset() {
    order_.reset();
    orderFor_.reset();
  }
  const std::optional<std::vector<std::string>>& order() const { return order_; }

 private:
  std::optional<std::vector<std::string>> order_;
  std::optional<std::string> orderFor_;
};

}  // namespace wren::ui
