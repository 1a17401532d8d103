/*
 * Derives what the locations page shows from the model, the typed query and the chosen region.
 * Cards come from LocationOrder, pass through the search, and are then split into sections, while
 * the set of regions is taken from the unsearched list. The fastest pick takes its own path,
 * straight from the fleet. Nothing is kept between calls, so a result is only as current as the
 * model state it was computed from.
 */
#include "ui/locations/LocationCards.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "app/model/AppModel.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/geo/PlaceSearch.h"
#include "core/probe/LatencyRank.h"
#include "core/text/TextLookup.h"

namespace wren::ui {
namespace {

// The same condition by which LocationOrder::all chooses the fleet, so a pick exists only while
// the cards are fleet servers. Change both together.
bool signedInWithFleet(const AppModel& model) {
  return model.isSignedIn() && !model.fleet().empty();
}

}  // namespace

std::vector<LocationCards::Card> LocationCards::all(const AppModel& model) { return LocationOrder::all(model); }

std::string LocationCards::trimQuery(std::string_view query) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!query.empty() && blank(query.front())) query.remove_prefix(1);
  while (!query.empty() && blank(query.back())) query.remove_suffix(1);
  return std::string(query);
}

// The search names and the region both go through this code, so a card is found and grouped by the
// same flag.
std::string LocationCards::flagCode(const Card& card) {
  return CountryFlagArtwork::code(card.country, card.flag);
}

std::vector<std::string> LocationCards::names(const Card& card) {
  const std::string country = countryName(card.country);
  // Each name is given as stored and as translated by L, so a query can match in either form.
  const std::string given[] = {country, L(country), card.country, card.city, L(card.city)};
  return PlaceSearch::names(given, flagCode(card));
}

std::vector<LocationCards::Card> LocationCards::search(const std::vector<Card>& all, std::string_view query) {
  const std::string text = trimQuery(query);
  std::vector<Card> found;
  if (text.empty()) {
    found = all;
  } else if (!PlaceSearch::norm(text).empty()) {
    // A query of punctuation alone names no place; the search would otherwise keep every card.
    found = PlaceSearch::find(std::span<const Card>(all), text, &LocationCards::names,
                              [](const Card&, const Card&) { return false; });
  }
  // This runs after the ranking, so a selected card leads even when another card matches the query
  // better.
  LocationOrder::selectedFirst(found);
  return found;
}

std::optional<FleetServer> LocationCards::best(const AppModel& model) {
  if (!signedInWithFleet(model)) return std::nullopt;
  std::vector<FleetServer> open;
  for (const auto& server : model.fleet())
    if (server.isOnline()) open.push_back(server);
  std::vector<FleetServer> pool;
  for (const auto& server : open)
    if (server.reach != "may_fail") pool.push_back(server);
  // Servers marked "may_fail" are used only as a last resort: if one other server is online,
  // however slow, they stay out of the comparison.
  if (pool.empty()) pool = std::move(open);
  const FleetServer* pick = LatencyRank::fastest(
      pool, [](const FleetServer& s) { return s.id; }, model.latency(), model.latencyStale(),
      [](const FleetServer& s) { return s.estMs; });
  if (!pick) return std::nullopt;
  // Returned as a copy, since the pool the pick was drawn from ends with this call.
  return *pick;
}

Region::Value LocationCards::regionOf(const Card& card) {
  return Region::of(flagCode(card));
}

std::vector<Region::Value> LocationCards::present(const std::vector<Card>& all) {
  return LocationOrder::present(std::span<const Card>(all), &LocationCards::regionOf);
}

std::optional<Region::Value> LocationCards::shownRegion(std::optional<Region::Value> chosen,
                                                        const std::vector<Region::Value>& present) {
  // The chosen region can lose its last card when the list changes; the page then falls back to
  // showing every region.
  if (chosen && std::find(present.begin(), present.end(), *chosen) != present.end()) return chosen;
  return std::nullopt;
}

std::vector<LocationCards::Section> LocationCards::groups(const std::vector<Card>& cards, std::string_view query,
                                                          std::optional<Region::Value> chosen,
                                                          const std::vector<Region::Value>& present) {
  std::vector<Section> out;
  const auto byRegion = [&](std::span<const Region::Value> regions) {
    return LocationOrder::byRegion(std::span<const Card>(cards), regions, &LocationCards::regionOf);
  };
  // A query overrides the chosen region, so matches from everywhere appear in one section in
  // search order.
  if (!trimQuery(query).empty()) {
    out.push_back({"All locations", cards});
  } else if (auto region = shownRegion(chosen, present)) {
    const Region::Value only[] = {*region};
    // byRegion returns two groups here, the region's own and the one for cards of no named region;
    // only the first is wanted.
    out.push_back({std::string(Region::label(*region)), std::move(byRegion(only).front())});
  } else {
    // There is one group more than there are regions: the last holds the cards of no named region.
    // A card whose named region is missing from `present` would vanish, so `present` must cover
    // all the cards passed in.
    auto grouped = byRegion(present);
    for (std::size_t i = 0; i < present.size(); ++i)
      out.push_back({std::string(Region::label(present[i])), std::move(grouped[i])});
    out.push_back({"All locations", std::move(grouped.back())});
  }
  // The last section is empty when every card has a named region, and a query without matches
  // leaves no section at all.
  std::erase_if(out, [](const Section& s) { return s.cards.empty(); });
  return out;
}

LocationCards::Page LocationCards::page(const AppModel& model, std::string_view query,
                                        std::optional<Region::Value> chosen) {
  Page p;
  p.all = all(model);
  p.cards = search(p.all, query);
  p.best = best(model);
  // Taken from all cards rather than the searched ones, so typing a query doesn't change which
  // regions count as present.
  p.present = present(p.all);
  p.groups = groups(p.cards, query, chosen, p.present);
  return p;
}

int LocationCards::columns(double width) {
  // Converting an infinite or NaN value to int would be undefined, so such a width gets a single
  // column.
  if (!std::isfinite(width)) return 1;
  // Adding 8 offsets the gap that the last column doesn't need: n columns take 288n - 8 points, so
  // 568 gives two and 567 one.
  return std::max(1, static_cast<int>(std::floor((width + 8) / 288)));
}

bool LocationCards::showChips(std::string_view query, const std::vector<Region::Value>& present) {
  return trimQuery(query).empty() && present.size() >= 2;
}

std::string LocationCards::emptyMessage(std::string_view query, bool signedIn) {
  if (!query.empty()) {
    std::string text = L("No location matches “{0}”.");
    const std::string shown = trimQuery(query);
    // A translation that lacks the placeholder is returned unchanged.
    if (auto at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, shown);
    return text;
  }
  return L(signedIn ? "Loading your locations…" : "No locations yet. They arrive with your account.");
}

std::string LocationCards::stateText(const Card& card) {
  if (card.online) return card.mayFail ? "May not work on your network" : card.city;
  // An empty reason counts as none, so the line never ends up blank.
  if (card.reason && !card.reason->empty()) return *card.reason;
  return "Back soon";
}

LocationCards::Mark LocationCards::mark(const Card& card) {
  // Offline is tested before selected, in step with shownSelected: a chosen server that goes down
  // loses its check mark.
  if (!card.online) return Mark::backSoon;
  if (card.selected) return Mark::check;
  if (card.signal.grade()) return Mark::bars;
  return Mark::none;
}

}  // namespace wren::ui
