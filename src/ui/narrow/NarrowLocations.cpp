/*
 * Turns the model's locations into the contents of the narrow list. `all` builds the rows,
 * `regions` derives the offered pills from them, `rows` filters, searches and orders them, and
 * `sections` puts the result under headings. Nothing is stored between calls: each function works
 * on the results of earlier ones, so the caller keeps that order. Moving old favourites to row
 * identities and judging which pills are cut off stand apart from that path.
 */
#include "ui/narrow/NarrowLocations.h"

#include <algorithm>
#include <cmath>

#include "app/model/AppModel.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/geo/PlaceSearch.h"
#include "core/text/TextLookup.h"
#include "core/text/Trim.h"
#include "core/text/Unicode.h"

namespace wren::ui {

namespace {

// The region is looked up from the code just stored, so the code has to be set first.
void place(NarrowRow& row) {
  row.code = CountryFlagArtwork::code(row.country, row.flag);
  row.region = Region::of(row.code);
}

}  // namespace

std::vector<NarrowRow> NarrowLocations::all(const AppModel& model) {
  std::vector<NarrowRow> out;
  for (auto& entry : LocationOrder::all(model)) {
    NarrowRow row;
    // The cast assigns only the `Entry` part of the row; `place` then fills the code and region
    // that `NarrowRow` adds.
    static_cast<LocationOrder::Entry&>(row) = std::move(entry);
    place(row);
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<Region::Value> NarrowLocations::regions(std::span<const NarrowRow> all) {
  return LocationOrder::present(all, [](const NarrowRow& row) { return row.region; });
}

std::vector<NarrowRow> NarrowLocations::rows(std::span<const NarrowRow> all, const std::string& query,
                                             std::optional<Region::Value> region) {
  const std::string search = unicode::lower(text::trimSpacesTabs(query));
  const auto offered = regions(all);
  std::optional<Region::Value> filter;
  // A region chosen earlier may no longer have a row. The filter then stays empty and every row is
  // kept, instead of the list going blank.
  if (region && std::find(offered.begin(), offered.end(), *region) != offered.end()) filter = region;
  std::vector<NarrowRow> kept;
  for (const NarrowRow& row : all)
    if (!filter || row.region == *filter) kept.push_back(row);
  if (!search.empty()) {
    kept = PlaceSearch::find(
        std::span<const NarrowRow>(kept), search,
        [](const NarrowRow& row) {
          // Country and city are offered both as the row holds them and as looked up, so a query
          // can match either form. An empty code is passed as no code.
          const std::string name = countryName(row.country);
          const std::vector<std::string> given{name, L(name), row.country, row.city, L(row.city)};
          return PlaceSearch::names(given, row.code.empty() ? std::nullopt : std::optional<std::string_view>(row.code));
        },
        [](const NarrowRow&, const NarrowRow&) { return false; });
  }
  // This has to follow the search, which reorders the rows by match.
  LocationOrder::selectedFirst(kept);
  return kept;
}

std::string NarrowLocations::formerKey(const NarrowRow& row, const std::string& locale) {
  return countryName(row.country, locale) + "|" + row.city;
}

// One former key can become several identities: with rows "a" and "b" both in Germany and Berlin,
// a stored "Germany|Berlin" is replaced by "a" and "b".
std::optional<std::set<std::string>> NarrowLocations::mappedFavourites(const std::set<std::string>& stored,
                                                                      std::span<const NarrowRow> all,
                                                                      std::span<const std::string> locales) {
  std::set<std::string> ids;
  for (const NarrowRow& row : all) ids.insert(row.id);
  std::set<std::string> next;
  bool changed = false;
  for (const std::string& key : stored) {
    // The identity test comes first, so an identity that itself contains "|" is not taken for a
    // former key. A key without "|" cannot be a former one and is kept.
    if (ids.contains(key) || key.find('|') == std::string::npos) {
      next.insert(key);
      continue;
    }
    // Every row the former key named: rows with the same country and city shared it.
    bool mapped = false;
    for (const NarrowRow& row : all) {
      for (const std::string& locale : locales) {
        if (formerKey(row, locale) != key) continue;
        next.insert(row.id);
        mapped = true;
        break;
      }
    }
    if (mapped)
      changed = true;
    else
      next.insert(key);  // not listed now; mapped when its row comes back
  }
  if (!changed) return std::nullopt;
  return next;
}

std::vector<NarrowSection> NarrowLocations::sections(std::span<const NarrowRow> rows,
                                                     std::span<const Region::Value> regions, bool signedIn,
                                                     const std::string& query, std::optional<Region::Value> region,
                                                     const std::set<std::string>& favourites) {
  std::vector<NarrowSection> out;
  // Rows shown as favourites are left out of the later sections. The set stays empty when the
  // favourites section is not built, so favourites then appear among the other rows.
  std::set<std::string> favouriteIds;
  if (signedIn && query.empty() && !region) {
    NarrowSection fav{"Favourites", std::nullopt, {}};
    for (const NarrowRow& row : rows)
      if (favourites.contains(favouriteKey(row))) {
        favouriteIds.insert(row.id);
        fav.rows.push_back(row);
      }
    if (!fav.rows.empty()) out.push_back(std::move(fav));
  }
  std::vector<NarrowRow> rest;
  for (const NarrowRow& row : rows)
    if (!favouriteIds.contains(row.id)) rest.push_back(row);
  const std::optional<std::string> action = signedIn ? std::optional<std::string>("Refresh") : std::nullopt;
  if (regions.size() < 2) {
    if (!rest.empty()) out.push_back({"All locations", action, std::move(rest)});
    return out;
  }
  // The groups run parallel to `regions`, with one extra at the end for rows of none of them: two
  // regions use groups 0 and 1, and the leftover rows are in the last.
  auto grouped = LocationOrder::byRegion(std::span<const NarrowRow>(rest), regions,
                                         [](const NarrowRow& row) { return row.region; });
  for (std::size_t i = 0; i < regions.size(); ++i)
    if (!grouped[i].empty()) out.push_back({std::string(Region::label(regions[i])), std::nullopt, std::move(grouped[i])});
  if (!grouped.back().empty()) out.push_back({"All locations", std::nullopt, std::move(grouped.back())});
  return out;
}

std::string NarrowLocations::pillKey(std::optional<Region::Value> region) {
  if (!region) return "all";
  switch (*region) {
    case Region::europe: return "europe";
    case Region::americas: return "americas";
    case Region::asiaPacific: return "asiaPacific";
    case Region::middleEastAfrica: return "middleEastAfrica";
    case Region::other: break;
  }
  return "other";
}

// With a row 300 wide, pills spanning 0 to 520 give 0 against 220, so the row starts left; pills
// spanning -220 to 300 give 220 against 0, so it starts right.
std::optional<bool> NarrowLocations::pillsStartLeft(std::span<const NarrowPillFrame> frames, double rowWidth) {
  if (rowWidth <= 0 || frames.empty()) return std::nullopt;
  double minX = frames.front().minX, maxX = frames.front().maxX;
  for (const auto& f : frames) {
    minX = std::min(minX, f.minX);
    maxX = std::max(maxX, f.maxX);
  }
  return std::abs(minX) <= std::abs(rowWidth - maxX);
}

bool NarrowLocations::pillCutAtFarEdge(const std::optional<NarrowPillFrame>& frame, double rowWidth,
                                       std::optional<bool> startLeft) {
  if (!startLeft || !frame || rowWidth <= 0) return false;
  // Half a unit of overhang is tolerated: in a row 300 wide that starts left, a pill ending at
  // 300.4 is whole and one ending at 301 is cut.
  return *startLeft ? frame->maxX > rowWidth + 0.5 : frame->minX < -0.5;
}

NarrowLocations::SecondLine NarrowLocations::secondLine(const NarrowRow& row) {
  if (row.reason) return {*row.reason, true};
  if (row.mayFail) return {"May not work on your network", true};
  return {row.city, false};
}

std::string NarrowLocations::emptyText(const std::string& query, bool signedIn) {
  if (!query.empty()) return "No location matches “{0}”.";
  return signedIn ? "Loading your locations…" : "No locations yet. They arrive with your account.";
}

}  // namespace wren::ui
