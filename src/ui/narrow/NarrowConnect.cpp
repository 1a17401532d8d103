/*
 * Decides what the narrow connect screen shows from plain facts: arrangement, sizes, texts, the
 * selected place and the chips. The rules for a place share placeBase and gradeBars and differ in
 * how a measured ping is shown. NarrowChipStrip is the part that keeps state: rank sorts the
 * servers, settle may freeze that order, and chips merges the frozen order with the latest
 * ranking. For a freeze to show in a build, settle has to run before chips.
 */
#include "ui/narrow/NarrowConnect.h"

#include <algorithm>
#include <limits>

#include "app/model/AppModel.h"
#include "core/design/Metric.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"

namespace wren::ui {

using Kind = TunnelState::Kind;

// Large text is tested before any width. Otherwise 599 gives phone, 600 up to but not including
// 620 gives regular, and 620 gives wide.
NarrowConnect::Layout NarrowConnect::layout(double width, bool largeText) {
  if (largeText) return Layout::regular;
  if (width < 600) return Layout::phone;
  return width >= 620 ? Layout::wide : Layout::regular;
}

double NarrowConnect::headerWidth(double width, bool largeText) {
  if (layout(width, largeText) == Layout::wide) return std::min(1040.0, width);
  return Metric::pageWidth(width);
}

// Each arrangement takes a share of the height and holds it between limits: at height 1000 wide
// gives 230 and tablet 220, while at 800 both fall to their floors, 220 and 208. wide wins over
// tablet, and compact can only be set when neither holds.
NarrowConnect::Hero NarrowConnect::hero(double h, bool tablet, bool wide, double w, bool largeText, bool newLook) {
  Hero out;
  out.compact = !wide && !tablet && (largeText || h < 620);
  if (wide) {
    out.diameter = std::min(260.0, std::max(220.0, 0.23 * h));
  } else if (tablet) {
    out.diameter = std::min(240.0, std::max(208.0, 0.22 * h));
  } else {
    const double t = std::max(184.0, 0.35 * h);
    // Height 700 gives 217 here. The new look needs a width; with none given it falls through to
    // the older sizing.
    if (newLook && w > 0) out.diameter = std::min(248.0, std::max(200.0, 0.31 * h));
    else out.diameter = w > 0 ? std::min(t, std::min(300.0, 0.8 * (Metric::pageWidth(w) - 48))) : std::min(240.0, t);
  }
  return out;
}

std::string NarrowConnect::newLookLine(const ConnectStatus::Facts& f, const std::string& detail) {
  if (!detail.empty()) return detail;
  if (f.shown.kind == Kind::disconnected && f.signedIn) return "Anyone can see your IP address";
  return {};
}

bool NarrowConnect::ipIsNew(const TunnelState& shown) {
  return shown.kind == Kind::connected || shown.kind == Kind::connecting || shown.kind == Kind::reasserting;
}

std::string NarrowConnect::currentAddress(const TunnelState& shown, const std::optional<std::string>& ip) {
  // While the tunnel is coming up a known address is withheld too, since it is about to change.
  if (shown.kind == Kind::connecting || shown.kind == Kind::reasserting) return "Checking\u2026";
  if (ip) return *ip;
  // No address yet counts as still being checked in the two settled states; disconnecting and
  // failed give the last text instead.
  if (shown.kind == Kind::connected || shown.kind == Kind::disconnected) return "Checking\u2026";
  return "Unavailable";
}

std::string NarrowConnect::title(const ConnectStatus::Facts& f, bool paused, bool leading, bool quiet) {
  if (paused) return "Paused";
  if ((leading || quiet) && f.shown.isOn()) return "Protected";
  // Works on a copy with anotherVPN cleared, so that fact cannot change the title here while the
  // caller's facts keep it.
  ConnectStatus::Facts plain = f;
  plain.anotherVPN = false;
  return ConnectStatus::title(plain);
}

// Within a state the first text present wins: while connected, switching comes before paused and
// paused before the automatic move. An empty result means no sub-line.
std::string NarrowConnect::detail(const ConnectStatus::Facts& f,
                                  const std::function<std::string(std::string_view)>& l) {
  switch (f.shown.kind) {
    case Kind::disconnected:
      if (f.signInStep) return "Just a moment";
      if (f.signedIn) return f.hasConfig ? "" : "Tap Connect to finish setup";
      return "Tap Connect to sign in";
    case Kind::connecting:
    case Kind::reasserting:
      if (f.connectDetail) return *f.connectDetail;
      if (f.switchingText) return *f.switchingText;
      return "Connecting securely\u2026";
    case Kind::connected:
      if (f.switchingText) return *f.switchingText;
      if (f.pausedText) return *f.pausedText;
      return f.autoMovedText.value_or("");
    case Kind::disconnecting:
      return {};
    case Kind::failed:
      // Only without a fallback server is the advice added; with one, the plain message is
      // returned.
      if (f.shown.unreachable && !f.fallbackServer)
        return l(f.shown.message) + " " + l("Try Wi\u2011Fi or mobile data instead.");
      return f.shown.message;
  }
  return {};
}

NarrowConnect::PlaceFacts NarrowConnect::placeFacts(const AppModel& model) {
  PlaceFacts f;
  f.server = model.selectedServer();
  if (!model.publicLocations().empty()) f.firstPublic = model.publicLocations().front();
  f.shown = model.shownState();
  f.pingMs = model.tunnelPingMs();
  // The signal is looked up by server id, so without a selected server the grade stays empty.
  if (f.server) f.grade = model.signal(f.server->id).grade();
  return f;
}

namespace {

// The selected server wins over the first public location. With neither, the title is an English
// prompt, and titleLookup marks it as text to be looked up, unlike a country name.
NarrowConnect::Place placeBase(const NarrowConnect::PlaceFacts& f) {
  NarrowConnect::Place p;
  if (f.server) {
    p.code = CountryFlagArtwork::code(f.server->country, f.server->flag);
    p.title = countryName(f.server->country);
  } else if (f.firstPublic) {
    p.code = CountryFlagArtwork::code(f.firstPublic->country, f.firstPublic->flag);
    p.title = countryName(f.firstPublic->country);
  } else {
    p.code = CountryFlagArtwork::code("", std::nullopt);
    p.title = "Choose a location";
    p.titleLookup = true;
  }
  return p;
}

// The probed grade as bars; none for unknown or no grade.
void gradeBars(NarrowConnect::Place& p, const std::optional<LatencyGrade>& grade) {
  if (!grade) return;
  switch (static_cast<LatencyGrade::Value>(*grade)) {
    case LatencyGrade::good: p.fill = 1.0; break;
    case LatencyGrade::fair: p.fill = 0.66; break;
    case LatencyGrade::poor: p.fill = 0.33; p.amber = true; break;
    // Returning here leaves speed at none, so an unknown grade looks the same as no grade.
    case LatencyGrade::unknown: return;
  }
  p.speed = NarrowConnect::Speed::bars;
}

}  // namespace

NarrowConnect::Place NarrowConnect::tile(const PlaceFacts& f) {
  Place p = placeBase(f);
  const auto reason = f.server ? f.server->unavailableReason() : std::nullopt;
  p.down = reason.has_value();
  // An unavailable server shows its reason in place of its name.
  p.subtitle = f.server ? reason.value_or(f.server->name) : f.firstPublic ? f.firstPublic->name : "";
  if (p.down) return p;
  // While on, the probed grade is not used even when no ping has arrived: the tile then shows no
  // speed mark at all.
  if (f.shown.isOn()) {
    if (f.pingMs) {
      p.speed = Speed::ping;
      p.fill = pingFill(*f.pingMs);
      // The limit must agree with pingFill: 159 ms gives 0.66 without amber, 160 ms gives 0.33
      // with it.
      p.amber = *f.pingMs >= 160;
      p.ms = f.pingMs;
    }
    return p;
  }
  if (f.server) gradeBars(p, f.grade);
  return p;
}

NarrowConnect::Place NarrowConnect::card(const PlaceFacts& f) {
  Place p = placeBase(f);
  const std::string base = f.server ? f.server->name : f.firstPublic ? f.firstPublic->name : "";
  const auto reason = f.server ? f.server->unavailableReason() : std::nullopt;
  p.down = reason.has_value();
  if (reason) {
    p.subtitle = *reason;
    return p;
  }
  // Unlike the tile, a card that is on but has no ping yet falls through to the probed grade
  // below. The ping goes into the sub-line, so ms stays empty and speed is bars.
  if (f.shown.isOn() && f.pingMs) {
    const std::string ms = std::to_string(*f.pingMs) + " ms";
    p.subtitle = base.empty() ? ms : base + " \u00b7 " + ms;
    p.speed = Speed::bars;
    p.fill = pingFill(*f.pingMs);
    p.amber = *f.pingMs >= 160;
    return p;
  }
  p.subtitle = base;
  if (f.server) gradeBars(p, f.grade);
  return p;
}

NarrowConnect::Badge NarrowConnect::ipBadge(bool live) {
  if (live) return {"lock", "mint", 0.16, "mint", 0.55, "mint"};
  return {"tabLocations", "surfaceHi", 1.0, "hairlineHi", 1.0, "textDim"};
}

// ---- chips ------------------------------------------------------------------------------------------

NarrowChipStrip::Ranking NarrowChipStrip::rank(const std::vector<FleetServer>& fleet,
                                               const std::optional<std::string>& selectedId,
                                               const LatencyRank::LatencyMap& latency,
                                               const LatencyRank::StaleSet& stale) {
  // The selected server is left out because chips puts it in front by itself.
  Ranking r;
  for (const FleetServer& s : fleet)
    if (!selectedId || s.id != *selectedId) r.sorted.push_back(s);
  // A server with no rank gets the largest int64, so it sorts behind the ranked ones of its online
  // or offline group.
  auto rankOf = [&](const FleetServer& s) { return LatencyRank::rankMs(s.id, latency, stale, s.estMs); };
  // The stable sort keeps fleet order between equal ranks, so such chips do not swap places from
  // one build to the next.
  std::stable_sort(r.sorted.begin(), r.sorted.end(), [&](const FleetServer& a, const FleetServer& b) {
    if (a.isOnline() != b.isOnline()) return a.isOnline();
    return rankOf(a) < rankOf(b);
  });
  // Offline servers count too: one without a rank keeps the order from freezing. An empty list
  // counts as all ranked.
  r.allRanked = std::none_of(r.sorted.begin(), r.sorted.end(), [&](const FleetServer& s) {
    return rankOf(s) == std::numeric_limits<std::int64_t>::max();
  });
  return r;
}

std::vector<FleetServer> NarrowChipStrip::chips(const std::optional<FleetServer>& selected,
                                                const Ranking& ranking) const {
  std::vector<FleetServer> out;
  if (selected) out.push_back(*selected);
  const std::optional<std::string> selectedId = selected ? std::optional<std::string>(selected->id) : std::nullopt;
  // An order taken for another selection is passed over rather than cleared, since only settle and
  // reset change it.
  if (!order_ || orderFor_ != selectedId) {
    out.insert(out.end(), ranking.sorted.begin(), ranking.sorted.end());
    return out;
  }
  auto find = [&](const std::string& id) -> const FleetServer* {
    for (const auto& s : ranking.sorted)
      if (s.id == id) return &s;
    return nullptr;
  };
  // With a, b, c frozen and a ranking of c, d, a, this gives a, c and the next loop adds d: b has
  // left the fleet and d has joined. Copies come from the ranking, so their details are current.
  for (const std::string& id : *order_)
    if (const FleetServer* s = find(id)) out.push_back(*s);
  for (const FleetServer& s : ranking.sorted)
    if (std::find(order_->begin(), order_->end(), s.id) == order_->end()) out.push_back(s);
  return out;
}

void NarrowChipStrip::settle(const std::optional<std::string>& selectedId, const Ranking& ranking) {
  if (orderFor_ != selectedId) {
    order_.reset();
    orderFor_ = selectedId;
  }
  // Once taken, the order stays even if later latencies would sort differently; waiting for every
  // rank avoids freezing a half-measured list.
  if (!order_ && ranking.allRanked) {
    std::vector<std::string> ids;
    for (const auto& s : ranking.sorted) ids.push_back(s.id);
    order_ = std::move(ids);
  }
}

}  // namespace wren::ui
