/*
 * Turns one snapshot of the model into the words of the connect views. A caller takes `facts` once
 * and hands the same value to the other methods, so title, detail, hint and offer agree even if
 * the model moves on in between. Beyond that snapshot nothing here reads the model or keeps state.
 */
#include "ui/connect/ConnectStatus.h"

#include "app/model/AppModel.h"
#include "core/geo/CountryName.h"

namespace wren::ui {

using Kind = TunnelState::Kind;

ConnectStatus::Facts ConnectStatus::facts(const AppModel& model, bool anotherVPN, bool slow) {
  Facts f;
  f.shown = model.shownState();
  f.signedIn = model.isSignedIn();
  f.anotherVPN = anotherVPN;
  f.slow = slow;
  f.signInStep = model.signInStep();
  f.connectDetail = model.connectDetail();
  f.switchingText = model.switchingText();
  f.autoMovedText = model.autoMovedText();
  f.tryInsteadServer = model.tryInsteadServer();
  // Only where a row of the table needs them.
  if (f.shown.kind == Kind::disconnected && f.signedIn) {
    // Elsewhere both stay at their defaults, so a false `hasConfig` then means "not asked" and
    // says nothing about the setup.
    f.hasConfig = model.hasConfig();
    f.pausedText = model.pausedText();
  }
  // Its absence does more than drop the offer: `detail` then adds the advice to change network.
  if (f.shown.kind == Kind::failed && f.shown.unreachable) f.fallbackServer = model.fallbackServer();
  return f;
}

std::string ConnectStatus::title(const Facts& f) {
  switch (f.shown.kind) {
    case Kind::disconnected:
      // A sign-in step under way replaces both titles below, whether or not `signedIn` is set.
      if (f.signInStep) return *f.signInStep;
      return f.signedIn ? "Not connected" : "Sign in to connect";
    case Kind::connecting:
    case Kind::reasserting:
      return "Connecting";
    case Kind::connected:
      return f.anotherVPN ? "Not protected" : "You\u2019re protected";
    case Kind::disconnecting:
      return "Disconnecting";
    case Kind::failed:
      return "Connection failed";
  }
  return {};
}

std::string ConnectStatus::detail(const Facts& f, const std::function<std::string(std::string_view)>& l) {
  switch (f.shown.kind) {
    case Kind::disconnected:
      if (!f.signedIn) return l("Click Connect to sign in");
      if (!f.hasConfig) return l("Click Connect to finish setup");
      return f.pausedText.value_or("");
    case Kind::connecting:
    case Kind::reasserting:
      // The order is the priority: a connect detail hides a switching text, and the slow wording
      // shows only when neither is set.
      if (f.connectDetail) return *f.connectDetail;
      if (f.switchingText) return *f.switchingText;
      return l(f.slow ? "Still connecting. The first connection can take a few seconds." : "Connecting securely\u2026");
    case Kind::connected:
      // Left empty because `hint` chooses the other-VPN row in this case.
      if (f.anotherVPN) return {};
      if (f.switchingText) return *f.switchingText;
      return f.autoMovedText.value_or("");
    case Kind::disconnecting:
      return {};
    case Kind::failed:
      if (f.shown.unreachable && !f.fallbackServer) {
        return l(f.shown.message) + " " + l("Try Wi\u2011Fi or mobile data instead.");
      }
      return f.shown.message;
  }
  return {};
}

ConnectStatus::Hint ConnectStatus::hint(const Facts& f) {
  // A failure keeps its own message even while another VPN holds the traffic.
  if (f.anotherVPN && f.shown.kind != Kind::failed) return Hint::otherVpn;
  // Only emptiness is tested, so the English text will do and no lookup is needed.
  return detail(f, [](std::string_view s) { return std::string(s); }).empty() ? Hint::none : Hint::detail;
}

std::optional<FleetServer> ConnectStatus::offered(const Facts& f) {
  if (f.shown.kind == Kind::failed && f.shown.unreachable) return f.fallbackServer;
  if (f.shown.kind == Kind::connecting) return f.tryInsteadServer;
  return std::nullopt;
}

std::string ConnectStatus::offerText(const FleetServer& server, const std::function<std::string(std::string_view)>& l) {
  std::string text = l("Try {0}");
  const std::string name = countryName(server.country);
  // The search resumes behind the inserted name, so the loop ends even if a name held "{0}"
  // itself. In "Try {0}" with a five-letter name, the match is at 4 and the next search starts at
  // 9.
  for (auto at = text.find("{0}"); at != std::string::npos; at = text.find("{0}", at + name.size())) {
    text.replace(at, 3, name);
  }
  return text;
}

}  // namespace wren::ui
