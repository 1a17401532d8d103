#pragma once
// The rules of the narrow settings tab, its setting pages and the split-tunnel editor: which elements
// the list shows and the value line of each setting, the switch rows of each page with their subtitles
// and enabled states, and the editor's texts and add rule. Pure functions over the model's facts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/model/ModelSystem.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

struct NarrowSettings {
  enum class Page { autoConnect, killSwitch, localSites, lan, trackers, skip, password };
  enum class Tone { plain, faint, mint, amber };
  /// The text lookup the rules go through: of a text, and of a counted text (its English singular and
  /// plural, and the count). Without a counted lookup, a count picks the English form and looks it up.
  class Lookup {
   public:
    using Text = std::function<std::string(std::string_view)>;
    using Counted = std::function<std::string(std::string_view, std::string_view, double)>;
    template <class F>
      requires std::is_invocable_r_v<std::string, const F&, std::string_view>
    Lookup(F text) : text_(std::move(text)) {}  // NOLINT(google-explicit-constructor): any text lookup will do
    Lookup(Text text, Counted counted) : text_(std::move(text)), counted_(std::move(counted)) {}
    std::string operator()(std::string_view text) const { return text_(text); }
    std::string operator()(std::string_view one, std::string_view other, double count) const;

   private:
    Text text_;
    Counted counted_;
  };

  struct Facts {
    bool signedIn = false;
    bool autoConnect = false;
    bool onDemand = false;
    bool killSwitch = false;
    std::size_t skipCount = 0;
    std::optional<std::string> localSitesCountry;
    bool localSitesOn = false;
    bool blockLan = false;
    bool dnsBlocking = false;
    bool busy = false;
    ModelAppearance appearance = ModelAppearance::system;
    std::int64_t packetSize = 1380;
    /// The tunnel is connected or on its way up or down: the packet size waits.
    bool tunnelOnOrBusy = false;
  };
  static Facts facts(AppModel& model);

  struct Item {
    enum class Kind { title, heading, row, divider, theme, version };
    Kind kind = Kind::row;
    std::string text;  ///< English, or the finished text where `verbatim`
    std::string icon;
    std::string value;
    Tone tone = Tone::plain;
    bool valueVerbatim = false;
    std::optional<Page> page;
    std::string ident;
    bool first = false;
    friend bool operator==(const Item&, const Item&) = default;
  };
  /// The tab's elements, top to bottom. `version`: the app's version as the pages show it ("0.1.0 (1)").
  static std::vector<Item> tab(const Facts& f, std::string_view version, const Lookup& l);
  /// The split-tunnelling row's value: "Off", "1 skips the VPN" or "{n} skip the VPN" (looked up).
  static std::pair<std::string, Tone> splitValue(std::size_t n, const Lookup& l);
  static int themeIndex(ModelAppearance a);
  static ModelAppearance themeChoice(int index);

  struct Switch {
    std::string title;
    std::string subtitle;
    bool on = false;
    bool enabled = true;
    friend bool operator==(const Switch&, const Switch&) = default;
  };
  struct PageContent {
    std::string title;
    std::vector<std::vector<Switch>> cards;
    /// The auto-connect place row stands under the first card's switch.
    bool placeRow = false;
  };
  static PageContent page(Page page, const Facts& f);

  // ---- protection page -----------------------------------------------------------------------------

  /// One switch row of the protection page; `key` names the setting it turns.
  struct Toggle {
    std::string key;  ///< "killSwitch", "autoConnect", "onDemand", "trackers", "localSites", "lan"
    std::string icon;
    Switch row;
    friend bool operator==(const Toggle&, const Toggle&) = default;
  };
  /// The protection panel's rows (the tracker row only signed in) and the outside panel's (the
  /// local-sites row only where the network's country is known).
  static std::vector<Toggle> protectionRows(const Facts& f);
  static std::vector<Toggle> outsideRows(const Facts& f);
  static constexpr std::int64_t packetSizes[] = {1280, 1380, 1420};
  /// The index of the stored size among `packetSizes`; -1 for any other size.
  static int packetIndex(std::int64_t size);
  /// The line under the picker; a size none of the choices names reads as the recommended one.
  static std::string packetDescription(std::int64_t size);

  // ---- split-tunnel editor -----------------------------------------------------------------------

  /// "1 skips the VPN" or "{n} skip the VPN", looked up; plain digits.
  static std::string countText(std::size_t n, const Lookup& l);
  /// The Add button is drawn dimmed: nothing but spaces and tabs.
  static bool addDimmed(std::string_view text);
  /// What an add hands the model: the text trimmed of white space and line breaks; none when empty.
  static std::optional<std::string> addInput(std::string_view text);
  static std::string note(bool tunnelOn) {
    return tunnelOn ? "Changes apply right away." : "Changes apply the next time you connect.";
  }
};

}  // namespace wren::ui
