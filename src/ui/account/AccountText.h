#pragma once
// The account and devices pages' rules over texts: the account number's grouping, the avatar letter,
// the sign-in method's row, the version line, and how a device of the account is named and drawn.
// Every function is pure and may be called from any thread. Texts in English; the pages look them up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wren::ui {

struct AccountText {
  /// The characters of `text` that are numbers by their Unicode category (decimal digits of any
  /// script, letter-like numerals, fractions and other numerals), in order.
  static std::string numberCharacters(std::string_view text);
  /// The account number as shown: fewer than 8 number characters leave `number` as it is; else the
  /// number characters alone, in groups of four from the left joined by single spaces.
  static std::string spaced(std::string_view number);

  /// The first character of `email` that is a letter or a number, upper-cased by the full Unicode
  /// mapping (so "ß" gives "SS"); "W" when there is none.
  static std::string avatarLetter(std::string_view email);

  struct Method {
    std::string label;
    std::string icon;  ///< an icon of the icon table
    friend bool operator==(const Method&, const Method&) = default;
  };
  /// The row of a stored sign-in method, by exact comparison: "google", "apple", "browser", else
  /// "Verified email".
  static Method method(std::string_view stored);

  /// "1.4.2 (812)": the short version, a space, the build in brackets; a missing value leaves its
  /// place empty.
  static std::string versionText(const std::optional<std::string>& shortVersion,
                                 const std::optional<std::string>& build);
  /// The running app's version as every page shows it (the account page's row, the protection page's
  /// and the narrow settings' closing line): `versionText` of its short version and build.
  static std::string appVersion();

  /// "android_tv" → "Android_Tv", "macOS" → "Macos": each word's first letter upper-cased, the rest
  /// lower-cased; words are separated by white space.
  static std::string platformName(std::string_view platform);
  /// The icon of a device's platform, by its lower-cased name.
  static std::string platformIcon(std::string_view platform);
  /// The first ten characters of `createdAt` as the service sent them (all of a shorter text).
  static std::string addedDate(std::string_view createdAt);

  /// The devices page's sentence for signing out the others, in the interface language (its
  /// template looked up, then filled); `count` is at least 1.
  static std::string othersLine(std::int64_t count, std::string_view deviceWord);
  /// How full the account's slots are, capped at 1; none when `limit` is not above 0.
  static std::optional<double> fill(std::int64_t used, std::int64_t limit);
};

}  // namespace wren::ui

namespace wren::ui {

/// The help links of the account pages over the web site's host.
struct AccountLinks {
  /// "support@" and the host without a leading "www."; empty without a host.
  static std::string supportAddress(std::string_view siteHost);
  /// "mailto:" the address, with the subject "Wren VPN support"; empty without an address.
  static std::string supportMail(std::string_view address);
  /// The site's pages over HTTPS; empty without a host.
  static std::string privacy(std::string_view siteHost);
  static std::string terms(std::string_view siteHost);
};

}  // namespace wren::ui
