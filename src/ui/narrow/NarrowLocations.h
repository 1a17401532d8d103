#pragma once
// The rules of the narrow locations list: one row per location (the fleet's servers while signed in
// with a fleet, else the public locations), the regions offered as pills, the region filter and the
// search with the selected row first, the favourites and the sections, the fading of pills cut off at
// the far edge of their row, and the texts of a row. Pure functions over the model; GUI thread.
//
// A favourite is kept under the row's identity (the server's identifier, or for a public location its
// country and name), never under a translated name, so a change of the interface language keeps it.
// Favourites saved under the former key (the country's name in the interface language, "|" and the
// city) are mapped to the identity the first time a row they name is listed.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/geo/Region.h"
#include "core/probe/LatencySignal.h"
#include "ui/locations/LocationOrder.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

/// One location, as `LocationOrder` lists it, with its flag's code and region.
struct NarrowRow : LocationOrder::Entry {
  /// The two-letter code of the flag and the region.
  std::string code;
  Region::Value region = Region::other;
  friend bool operator==(const NarrowRow&, const NarrowRow&) = default;
};

struct NarrowSection {
  std::string title;                  ///< English; looked up when shown
  std::optional<std::string> action;  ///< "Refresh" or none
  std::vector<NarrowRow> rows;
};

struct NarrowPillFrame {
  std::string key;  ///< "all" or the region's key
  double minX = 0;
  double maxX = 0;
};

struct NarrowLocations {
  /// Every location in source order.
  static std::vector<NarrowRow> all(const AppModel& model);
  /// The regions of the rows, `other` left out, in declaration order.
  static std::vector<Region::Value> regions(std::span<const NarrowRow> all);
  /// The rows after the region filter (only a region the list offers filters) and the search (the
  /// query trimmed of spaces and tabs, lower-cased, best match first), the selected rows first.
  static std::vector<NarrowRow> rows(std::span<const NarrowRow> all, const std::string& query,
                                     std::optional<Region::Value> region);
  /// The favourite key of a row: its identity.
  static const std::string& favouriteKey(const NarrowRow& row) { return row.id; }
  /// The key the list used to keep a favourite under, in the language `locale`.
  static std::string formerKey(const NarrowRow& row, const std::string& locale);
  /// `stored` with every former key that names a listed row (in any of `locales`) replaced by that
  /// row's identity; nothing when nothing changes.
  static std::optional<std::set<std::string>> mappedFavourites(const std::set<std::string>& stored,
                                                              std::span<const NarrowRow> all,
                                                              std::span<const std::string> locales);
  /// Favourites (only signed in, with an empty query and no region chosen), then the rest: one
  /// "All locations" section with "Refresh" when signed in, or by region with two or more regions
  /// (then "All locations" holds the rows of no region). Empty sections are left out.
  static std::vector<NarrowSection> sections(std::span<const NarrowRow> rows, std::span<const Region::Value> regions,
                                             bool signedIn, const std::string& query,
                                             std::optional<Region::Value> region,
                                             const std::set<std::string>& favourites);
  /// The key of a pill: "all" for none, else the region's name in code.
  static std::string pillKey(std::optional<Region::Value> region);
  /// Which side the pill row starts from: the side whose outermost pill is nearer its edge (a tie is
  /// the left); nothing before the row has a width and a pill.
  static std::optional<bool> pillsStartLeft(std::span<const NarrowPillFrame> frames, double rowWidth);
  /// Whether a pill is cut off at the row's far edge.
  static bool pillCutAtFarEdge(const std::optional<NarrowPillFrame>& frame, double rowWidth,
                               std::optional<bool> startLeft);
  /// The second line of a row and whether it warns: the reason, else "May not work on your network",
  /// else the city.
  struct SecondLine {
    std::string text;
    bool warning = false;
    friend bool operator==(const SecondLine&, const SecondLine&) = default;
  };
  static SecondLine secondLine(const NarrowRow& row);
  /// The text in place of an empty list (English; "{0}" stands for the query as typed).
  static std::string emptyText(const std::string& query, bool signedIn);
  /// The search box shows with more than five locations or while a query is typed.
  static bool showsSearch(std::size_t allCount, const std::string& query) { return allCount > 5 || !query.empty(); }
  /// The fastest card shows with an empty query and no region chosen.
  static bool showsFastest(const std::string& query, std::optional<Region::Value> region) {
    return query.empty() && !region;
  }
};

}  // namespace wren::ui
