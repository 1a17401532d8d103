#pragma once
// The rules of the locations page: one card per location (fleet servers while signed in with a loaded
// fleet, public locations otherwise), the search over their names, the fastest pick for the hero, the
// regions that hold cards, the sections the grid shows, the number of grid columns, and how one card
// reads (its state text, its trailing mark, its offline look). Pure functions of the model's published
// state; the page's view-model (`LocationsLook`) calls them on every change. Main executor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geo/Region.h"
#include "core/probe/LatencySignal.h"
#include "core/records/FleetServer.h"
#include "ui/locations/LocationOrder.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

class LocationCards {
 public:
  /// One location, as `LocationOrder` lists it.
  using Card = LocationOrder::Entry;

  struct Section {
    /// English: a region's label or "All locations".
    std::string title;
    std::vector<Card> cards;
    friend bool operator==(const Section&, const Section&) = default;
  };

  /// What a card shows at its trailing edge, the first that applies.
  enum class Mark { backSoon, check, bars, none };

  /// Every card, in the source's order (`LocationOrder::all`).
  static std::vector<Card> all(const AppModel& model);
  /// `query` without spaces and tabs at both ends (line breaks stay), case as typed.
  static std::string trimQuery(std::string_view query);
  /// The cards a query keeps, best match first (equal matches keep their order), then the selected
  /// cards moved to the front. An empty trimmed query keeps every card.
  static std::vector<Card> search(const std::vector<Card>& all, std::string_view query);
  /// The search names of a card: its country's names, its own name, and those of its flag's code.
  static std::vector<std::string> names(const Card& card);
  /// The hero's pick: the fastest online server, leaving out those marked "may_fail" unless nothing
  /// else is online. None signed out, with an empty fleet, or with every server offline.
  static std::optional<FleetServer> best(const AppModel& model);
  /// The two-letter code of a card's flag, as the flag art and the regions read it.
  static std::string flagCode(const Card& card);
  static Region::Value regionOf(const Card& card);
  /// The four named regions, in order, that hold at least one card.
  static std::vector<Region::Value> present(const std::vector<Card>& all);
  /// The region whose chip is selected: `chosen` while it is present, else none (the "All" chip).
  static std::optional<Region::Value> shownRegion(std::optional<Region::Value> chosen,
                                                  const std::vector<Region::Value>& present);
  /// The grid's sections for the searched cards; sections without cards are left out.
  static std::vector<Section> groups(const std::vector<Card>& cards, std::string_view query,
                                     std::optional<Region::Value> chosen, const std::vector<Region::Value>& present);
  /// Columns for a content width: floor((w + 8) / 288), at least 1.
  static int columns(double width);
  /// The chips are shown while the trimmed query is empty and at least two regions hold cards.
  static bool showChips(std::string_view query, const std::vector<Region::Value>& present);
  /// The message shown when no card is left, translated; the query is filled in as typed.
  static std::string emptyMessage(std::string_view query, bool signedIn);

  /// Everything the page derives from the model and its own state, computed in one pass.
  struct Page {
    std::vector<Card> all;
    std::vector<Card> cards;
    std::optional<FleetServer> best;
    std::vector<Region::Value> present;
    std::vector<Section> groups;
  };
  static Page page(const AppModel& model, std::string_view query, std::optional<Region::Value> chosen);

  // ---- one card ------------------------------------------------------------------------------

  /// Online: "May not work on your network" when may-fail, else the place; offline: the reason when
  /// there is one, else "Back soon".
  static std::string stateText(const Card& card);
  /// An offline card never looks selected.
  static bool shownSelected(const Card& card) { return card.online && card.selected; }
  static Mark mark(const Card& card);
  /// The state text is amber for an offline or may-fail card.
  static bool warns(const Card& card) { return !card.online || card.mayFail; }
  static double opacity(const Card& card) { return card.online ? 1.0 : 0.72; }
};

}  // namespace wren::ui
