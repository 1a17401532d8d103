/*
 * Turns sign-in state and page measures into plain values for the views to bind. Nothing is kept
 * between calls; beyond their arguments the functions read the string table, the coordinate tables
 * and the compiled deployment. legalLinks adds the scheme itself, so its host must come bare.
 */
#include "app/signin/SignInScreens.h"

#include <algorithm>

#include "core/geo/ServerGeo.h"
#include "core/geo/WorldDots.h"
#include "core/records/PublicLocation.h"
#include "core/text/TextLookup.h"
#include "platform/deploy/Deployment.h"

namespace wren::signinscreens {

Buttons buttons(bool busy, bool pending, const std::optional<std::string>& failure) {
  Buttons b;
  b.enabled = !busy && !pending;
  b.spinner = busy;
  b.failure = failure;
  b.waitingCard = pending;
  return b;
}

Words words(const std::optional<std::string>& title) {
  if (!title) return {L(firstRunTitle), L(firstRunSubtitle)};
  // The key must match exactly: any other title gets the account subtitle.
  return {L(*title), L(*title == signInToConnect ? connectSubtitle : accountSubtitle)};
}

std::string pageTitle(bool pendingConnect) { return std::string(pendingConnect ? signInToConnect : "Sign in"); }

Escape escape(bool pending, bool closeable) {
  if (pending) return Escape::cancelSignIn;
  return closeable ? Escape::close : Escape::nothing;
}

// The outer max guards pages narrower than the margin: 30 - 48 = -18 becomes 0.
double panelWidth(double pageWidth) { return std::max(0.0, std::min(400.0, pageWidth - 48)); }

std::vector<Pin> pins(const std::vector<PublicLocation>& locations) {
  std::vector<Pin> out;
  for (const auto& l : locations) {
    auto c = ServerGeo::coordinate(l.name, l.country, std::nullopt, std::nullopt);
    // Unknown places are skipped, so indexes here need not match those of `locations`.
    if (!c) continue;
    auto p = WorldDots::shared().project(c->lat, c->lon);
    out.push_back({l.country + "/" + l.name, p.x, p.y});
  }
  return out;
}

// The floor holds below a height of 320; 600 gives 180.
double heroHeight(double visibleHeight) { return std::clamp(visibleHeight * 0.3, 96.0, 248.0); }
double heroGap(double visibleHeight) { return std::min(visibleHeight * 0.04, 32.0); }
bool phoneLayout(double visibleWidth) { return visibleWidth < 600; }

LegalLinks legalLinks(std::string_view host) {
  std::string base = "https://" + std::string(host);
  return {base + "/terms", base + "/privacy"};
}

std::string siteHost() {
  const auto& fronts = Deployment::compiled().linkFronts;
  if (fronts.size() > 1) return fronts[1].host;
  return fronts.empty() ? std::string() : fronts[0].host;
}

}  // namespace wren::signinscreens
