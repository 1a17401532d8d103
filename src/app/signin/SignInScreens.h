#pragma once
// The rules of the sign-in screens that are not drawing: what the buttons, the waiting card and the
// page show in each state of the browser sign-in, the page's words and keys, its map pins, the
// phone-layout measures and the legal links. The Qt Quick views bind to these through their
// view-models; tests check them as tables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

struct PublicLocation;

namespace signinscreens {

/// The texts, exactly as the string table keys them.
inline constexpr std::string_view signInToConnect = "Sign in to connect";
inline constexpr std::string_view firstRunTitle = "Privacy without the noise.";
inline constexpr std::string_view firstRunSubtitle = "No browsing activity logs.";
inline constexpr std::string_view connectSubtitle = "Signing in keeps your devices with your account.";
inline constexpr std::string_view accountSubtitle = "Your plan and devices follow your account.";

/// The "Sign in" button group in one state of the flow.
struct Buttons {
  bool enabled = true;
  bool spinner = false;
  /// The failure text under the hint, shown as the model holds it.
  std::optional<std::string> failure;
  /// The sign-in page shows the waiting card in place of its words.
  bool waitingCard = false;
  friend bool operator==(const Buttons&, const Buttons&) = default;
};
Buttons buttons(bool busy, bool pending, const std::optional<std::string>& failure);

/// The page's title and subtitle (already through the text lookup) for its optional title key.
struct Words {
  std::string title;
  std::string subtitle;
  friend bool operator==(const Words&, const Words&) = default;
};
Words words(const std::optional<std::string>& title);

/// The window root's title for a pending action: "Sign in" for the sign-in request, "Sign in to
/// connect" for a connect waiting for sign-in.
std::string pageTitle(bool pendingConnect);

/// What Escape does on the sign-in page.
enum class Escape { cancelSignIn, close, nothing };
Escape escape(bool pending, bool closeable);

/// The panel's width on a page `pageWidth` wide: 400, or the page less 48 when that is narrower.
double panelWidth(double pageWidth);

/// One map pin of a public location; none for a place the coordinate tables do not know.
struct Pin {
  std::string id;
  double x = 0;
  double y = 0;
  friend bool operator==(const Pin&, const Pin&) = default;
};
std::vector<Pin> pins(const std::vector<PublicLocation>& locations);

/// The phone layout's illustration height for a visible height: 30 %, within [96, 248].
double heroHeight(double visibleHeight);
/// The gap under the welcome illustration: 4 % of the visible height, at most 32.
double heroGap(double visibleHeight);
/// The titled sign-in view is laid out as on a phone below 600 points of width.
bool phoneLayout(double visibleWidth);

/// The legal links on the web site's host.
struct LegalLinks {
  std::string terms;
  std::string privacy;
  friend bool operator==(const LegalLinks&, const LegalLinks&) = default;
};
LegalLinks legalLinks(std::string_view host);
/// The web site's host: the deployment's service web host after the account site.
std::string siteHost();

}  // namespace signinscreens
}  // namespace wren
