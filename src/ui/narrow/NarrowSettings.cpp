/*
 * Turns a snapshot of the model into what the settings screens show, and picker indexes and typed
 * text into values the model can take. `facts` is the one function here that reads the model; the
 * list, page and switch-row builders work from its result alone, so equal facts give equal
 * screens. `page` is the single source of switch titles, subtitles and enabled states, which the
 * protection and outside panels borrow. Most texts leave here in English for a later lookup, while
 * counted texts and the version line are already looked up.
 */
#include "ui/narrow/NarrowSettings.h"

#include "app/model/AppModel.h"
#include "core/text/Fill.h"
#include "core/text/Unicode.h"

namespace wren::ui {

using ItemKind = NarrowSettings::Item::Kind;

NarrowSettings::Facts NarrowSettings::facts(AppModel& model) {
  Facts f;
  f.signedIn = model.isSignedIn();
  f.autoConnect = model.autoConnect();
  f.onDemand = model.onDemand();
  f.killSwitch = model.killSwitch();
  f.skipCount = model.skipList().size();
  f.localSitesCountry = model.localSitesCountry();
  f.localSitesOn = model.localSitesOn();
  f.blockLan = model.blockLan();
  // Without an account the setting reads as off.
  f.dnsBlocking = model.account() && model.account()->dnsBlocking;
  f.busy = model.busy();
  f.appearance = model.appearance();
  f.packetSize = model.packetSize();
  const auto state = model.tunnel().state();
  f.tunnelOnOrBusy = state.isOn() || state.isBusy();
  return f;
}

// The fallback goes by English plural rules whatever the display language: a count of 1 looks up
// `one`, while 0 or 2 looks up `other`.
std::string NarrowSettings::Lookup::operator()(std::string_view one, std::string_view other, double count) const {
  if (counted_) return counted_(one, other, count);
  return text_(unicode::pluralCategory("en", count) == "one" ? one : other);
}

// Zero is handled apart because `countText` would give "0 skip the VPN"; 3 gives "3 skip the VPN"
// in amber. Both results are already looked up.
std::pair<std::string, NarrowSettings::Tone> NarrowSettings::splitValue(std::size_t n, const Lookup& l) {
  if (n == 0) return {l("Off"), Tone::faint};
  return {countText(n, l), Tone::amber};
}

std::string NarrowSettings::countText(std::size_t n, const Lookup& l) {
  return wren::fill(l("{0} skips the VPN", "{0} skip the VPN", static_cast<double>(n)), {std::to_string(n)});
}

// Builds the list in display order. Dividers stand between rows, not after them, so each optional
// row brings its own divider along and leaves no stray line when it is absent.
std::vector<NarrowSettings::Item> NarrowSettings::tab(const Facts& f, std::string_view version, const Lookup& l) {
  std::vector<Item> out;
  auto heading = [&](std::string text, bool first = false) {
    Item i;
    i.kind = ItemKind::heading;
    i.text = std::move(text);
    i.first = first;
    out.push_back(std::move(i));
  };
  auto divider = [&] {
    Item i;
    i.kind = ItemKind::divider;
    out.push_back(std::move(i));
  };
  auto row = [&](std::string title, std::string icon, std::string value, Tone tone, Page page, std::string ident,
                 bool verbatim = false) {
    Item i;
    i.kind = ItemKind::row;
    i.text = std::move(title);
    i.icon = std::move(icon);
    i.value = std::move(value);
    i.tone = tone;
    i.page = page;
    i.ident = std::move(ident);
    i.valueVerbatim = verbatim;
    out.push_back(std::move(i));
  };
  auto onOff = [](bool on) { return on ? std::pair<std::string, Tone>{"On", Tone::mint} : std::pair<std::string, Tone>{"Off", Tone::faint}; };

  out.push_back({ItemKind::title, "Settings"});
  heading("Connection", true);
  // One row speaks for two settings, so either of them being on makes it read "On".
  auto ac = onOff(f.autoConnect || f.onDemand);
  row("Auto-connect", "autoConnect", ac.first, ac.second, Page::autoConnect, "settings_auto_connect");
  divider();
  // An unset kill switch asks for attention with an amber "Check" instead of the faint "Off" the
  // other settings use.
  row("Kill switch", "killSwitch", f.killSwitch ? "On" : "Check", f.killSwitch ? Tone::mint : Tone::amber,
      Page::killSwitch, "settings_kill_switch");
  if (f.signedIn) {
    divider();
    auto split = splitValue(f.skipCount, l);
    // The last argument marks the value as verbatim, because `splitValue` has looked it up already
    // and a second lookup would be given a finished text.
    row("Split tunnelling", "split", split.first, split.second, Page::skip, "settings_split", true);
  }
  if (f.localSitesCountry) {
    divider();
    auto ls = onOff(f.localSitesOn);
    row("Local sites without VPN", "localSites", ls.first, ls.second, Page::localSites, "");
  }
  divider();
  // The model stores blocking while the row shows access, hence the negation: `blockLan` false
  // reads "On".
  auto lan = onOff(!f.blockLan);
  row("Local network access", "printer", lan.first, lan.second, Page::lan, "");
  if (f.signedIn) {
    heading("Privacy");
    auto tr = onOff(f.dnsBlocking);
    row("Block trackers and malware", "trackers", tr.first, tr.second, Page::trackers, "settings_trackers");
    divider();
  } else {
    heading("Privacy");
  }
  row("Password check", "password", "", Tone::plain, Page::password, "settings_password");
  heading("App");
  heading("Theme");
  Item theme;
  theme.kind = ItemKind::theme;
  out.push_back(theme);
  Item v;
  v.kind = ItemKind::version;
  // Looked up with `{0}` still in place, then filled, so one translation serves whatever the
  // version is.
  v.text = wren::fill(l("Wren VPN {0} \u00b7 Wren Secure"), {version});
  out.push_back(v);
  return out;
}

int NarrowSettings::themeIndex(ModelAppearance a) {
  switch (a) {
    case ModelAppearance::system: return 0;
    case ModelAppearance::dark: return 1;
    case ModelAppearance::light: return 2;
  }
  return 0;
}

// The inverse of `themeIndex` for 0 to 2; an index outside that range gives light.
ModelAppearance NarrowSettings::themeChoice(int index) {
  if (index == 0) return ModelAppearance::system;
  if (index == 1) return ModelAppearance::dark;
  return ModelAppearance::light;
}

// Each card holds exactly one switch, and auto-connect has two cards. `protectionRows`,
// `outsideRows` and the look's `setSwitch` address switches by these positions, so adding or
// moving one means changing them too. The split-tunnelling and password pages get a title and no
// cards.
NarrowSettings::PageContent NarrowSettings::page(Page page, const Facts& f) {
  PageContent c;
  switch (page) {
    case Page::autoConnect:
      c.title = "Auto-connect";
      c.cards = {{{"Auto-connect", "Start protection when Wren opens", f.autoConnect, true}},
                 {{"Connect on demand", "Keeps the tunnel up on every network, even when the app is closed", f.onDemand,
                   true}}};
      // The place row follows auto-connect alone; on demand by itself does not bring it up.
      c.placeRow = f.autoConnect;
      break;
    case Page::killSwitch:
      c.title = "Kill switch";
      c.cards = {{{"Kill switch",
                   f.killSwitch ? "Traffic stops if the VPN disconnects"
                                : "Stops app traffic outside the tunnel, even while it reconnects",
                   f.killSwitch, true}}};
      break;
    case Page::localSites:
      c.title = "Local sites without VPN";
      c.cards = {{{"Local sites without VPN", "Banks and local sites use your normal connection", f.localSitesOn, true}}};
      break;
    case Page::lan:
      c.title = "Local network access";
      // The switch can be turned only while the kill switch is on. With the kill switch off and
      // `blockLan` set, it shows off and disabled, and the subtitle says what to turn on first.
      c.cards = {{{"Local network access",
                   !f.killSwitch ? "Turn on the kill switch to change this"
                   : f.blockLan  ? "Blocked while connected"
                                 : "Printers and casting stay available",
                   !f.blockLan, f.killSwitch}}};
      break;
    case Page::trackers:
      c.title = "Block trackers and malware";
      c.cards = {{{"Block trackers and malware",
                   f.dnsBlocking ? "Known tracker and malware domains are stopped inside the tunnel"
                                 : "Stops known tracker and malware domains inside the tunnel",
                   f.dnsBlocking, !f.busy}}};
      break;
    case Page::skip: c.title = "Split tunnelling"; break;
    case Page::password: c.title = "Is a password leaked?"; break;
  }
  return c;
}

// Rows are taken from `page`, so a setting has the same wording and enabled state here as on its
// own page. The fixed indexes rely on the card layout built there.
std::vector<NarrowSettings::Toggle> NarrowSettings::protectionRows(const Facts& f) {
  std::vector<Toggle> out;
  out.push_back({"killSwitch", "shield", page(Page::killSwitch, f).cards[0][0]});
  const auto autoConnect = page(Page::autoConnect, f);
  out.push_back({"autoConnect", "autoConnect", autoConnect.cards[0][0]});
  out.push_back({"onDemand", "wifi", autoConnect.cards[1][0]});
  if (f.signedIn) out.push_back({"trackers", "ban", page(Page::trackers, f).cards[0][0]});
  return out;
}

std::vector<NarrowSettings::Toggle> NarrowSettings::outsideRows(const Facts& f) {
  std::vector<Toggle> out;
  if (f.localSitesCountry) out.push_back({"localSites", "localSites", page(Page::localSites, f).cards[0][0]});
  out.push_back({"lan", "printer", page(Page::lan, f).cards[0][0]});
  return out;
}

// A stored 1380 gives 1; 1400 gives -1, so no choice is marked, though `packetDescription` still
// answers with the recommended line.
int NarrowSettings::packetIndex(std::int64_t size) {
  for (int i = 0; i < 3; ++i)
    if (packetSizes[i] == size) return i;
  return -1;
}

std::string NarrowSettings::packetDescription(std::int64_t size) {
  if (size == 1280) return "1280 bytes \u00b7 for networks where pages stall";
  if (size == 1420) return "1420 bytes \u00b7 for a clean home Wi\u2011Fi";
  return "1380 bytes \u00b7 recommended";
}

bool NarrowSettings::addDimmed(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Inner blanks stay: for " a b\n" the first and last kept characters are at 1 and 3, so three
// characters, "a b", are returned. The second search cannot fail once the first has found
// something.
std::optional<std::string> NarrowSettings::addInput(std::string_view text) {
  constexpr std::string_view blank = " \t\r\n\v\f";
  const auto start = text.find_first_not_of(blank);
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = text.find_last_not_of(blank);
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace wren::ui
