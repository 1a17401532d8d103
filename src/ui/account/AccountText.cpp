/*
 * Formats account data for display: grouped numbers, avatar letters, sign-in labels, platform
 * names, dates, usage fractions and support links. The functions depend on their arguments, apart
 * from `appVersion`, which reads the app's own information, and `othersLine`, which uses the text
 * lookup. Text is walked by code point or by grapheme cluster rather than by byte, so that
 * multi-byte characters are not split. Unrecognised input generally gets a default or comes back
 * as it was, and an empty host or address gives an empty link.
 */
#include "ui/account/AccountText.h"

#include <algorithm>

#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "core/text/Unicode.h"
#include "platform/deploy/AppInfo.h"

namespace wren::ui {
namespace {

using unicode::isLetter;
using unicode::isNumber;

// The code points of `text`, as UTF-8 pieces, each passed to `f(piece, codePoint)`.
template <class F>
void eachCodePoint(std::string_view text, F f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // `next` moves `pos` past the code point it returns; that is what advances the loop and marks
    // the end of the piece.
    const char32_t c = unicode::next(text, pos);
    f(text.substr(start, pos - start), c);
  }
}

}  // namespace

std::string AccountText::numberCharacters(std::string_view text) {
  std::string out;
  eachCodePoint(text, [&](std::string_view piece, char32_t c) {
    if (isNumber(c)) out += piece;
  });
  return out;
}

std::string AccountText::spaced(std::string_view number) {
  std::string out;
  std::size_t kept = 0;
  eachCodePoint(number, [&](std::string_view piece, char32_t c) {
    if (!isNumber(c)) return;
    // The space goes in before the fifth, ninth and later kept characters, so none trails:
    // "1234-56789" becomes "1234 5678 9".
    if (kept > 0 && kept % 4 == 0) out += ' ';
    out += piece;
    ++kept;
  });
  // With fewer than eight number characters the input is returned untouched, separators included:
  // "12-34" stays "12-34".
  if (kept < 8) return std::string(number);
  return out;
}

std::string AccountText::avatarLetter(std::string_view email) {
  std::basic_string<std::size_t> bounds;
  unicode::graphemeBounds(email, bounds);
  // Neighbouring bounds enclose one cluster. Writing the test as `i + 1 < size` also avoids
  // unsigned underflow when there are no bounds.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const auto cluster = email.substr(bounds[i], bounds[i + 1] - bounds[i]);
    std::size_t pos = 0;
    const char32_t first = unicode::next(cluster, pos);
    // The first code point decides, but the whole cluster is uppercased, so a combining accent
    // stays with its letter. "_anna" skips the underscore and gives "A".
    if (isLetter(first) || isNumber(first)) return unicode::upper(cluster);
  }
  return "W";
}

AccountText::Method AccountText::method(std::string_view stored) {
  if (stored == "google") return {"Google sign-in", "globe"};
  if (stored == "apple") return {"Apple sign-in", "key"};
  if (stored == "browser") return {"Website sign-in", "globe"};
  // An empty or unknown method lands here too, not just an e-mail sign-in.
  return {"Verified email", "lock"};
}

std::string AccountText::versionText(const std::optional<std::string>& shortVersion,
                                     const std::optional<std::string>& build) {
  return shortVersion.value_or("") + " (" + build.value_or("") + ")";
}

std::string AccountText::appVersion() {
  const auto& info = AppInfo::current();
  return versionText(info.text(AppInfo::shortVersionKey), info.text(AppInfo::buildKey));
}

std::string AccountText::platformName(std::string_view platform) {
  std::string out;
  bool wordStart = true;
  eachCodePoint(platform, [&](std::string_view piece, char32_t c) {
    if (unicode::isSpace(c)) {
      out += piece;
      wordStart = true;
      return;
    }
    // Only white space starts a new word: "ANDROID tv" becomes "Android Tv", while "android_tv"
    // becomes "Android_tv".
    out += wordStart ? unicode::upper(piece) : unicode::lower(piece);
    wordStart = false;
  });
  return out;
}

std::string AccountText::platformIcon(std::string_view platform) {
  // Lowercasing first lets "iPad" and "IPAD" match the same entry; names not listed end as
  // "laptop".
  const std::string p = unicode::lower(platform);
  if (p == "ios" || p == "iphone" || p == "android") return "phone";
  if (p == "ipad" || p == "tablet") return "tablet";
  if (p == "tv" || p == "androidtv" || p == "android_tv") return "tv";
  if (p == "browser" || p == "extension") return "globe";
  return "laptop";
}

std::string AccountText::addedDate(std::string_view createdAt) {
  std::basic_string<std::size_t> bounds;
  unicode::graphemeBounds(createdAt, bounds);
  // There is one more bound than there are characters, so 11 bounds mean ten characters, which
  // need no cut. A 16-character timestamp has 17 bounds and is cut at `bounds[10]`, keeping its
  // first ten characters.
  if (bounds.size() <= 11) return std::string(createdAt);
  return std::string(createdAt.substr(0, bounds[10]));
}

std::string AccountText::othersLine(std::int64_t count, std::string_view deviceWord) {
  const std::string word = L(deviceWord);
  // The count is used twice: as a number it selects the singular or plural sentence, as text it
  // fills {0}.
  return wren::fill(L("{0} other device loses access. This {1} stays signed in.",
                       "{0} other devices lose access. This {1} stays signed in.", static_cast<double>(count)),
                    {std::to_string(count), word});
}

std::optional<double> AccountText::fill(std::int64_t used, std::int64_t limit) {
  // Without a positive limit there is no fraction to show, which callers can tell apart from 0.0,
  // nothing used.
  if (limit <= 0) return std::nullopt;
  // Converting before dividing keeps the fraction: 50 of 200 gives 0.25. Use beyond the limit,
  // such as 150 of 100, stops at 1.0.
  return std::clamp(static_cast<double>(used) / static_cast<double>(limit), 0.0, 1.0);
}

}  // namespace wren::ui

namespace wren::ui {

std::string AccountLinks::supportAddress(std::string_view siteHost) {
  if (siteHost.empty()) return {};
  if (siteHost.starts_with("www.")) siteHost.remove_prefix(4);
  return "support@" + std::string(siteHost);
}

std::string AccountLinks::supportMail(std::string_view address) {
  if (address.empty()) return {};
  return "mailto:" + std::string(address) + "?subject=Wren%20VPN%20support";
}

std::string AccountLinks::privacy(std::string_view siteHost) {
  return siteHost.empty() ? std::string() : "https://" + std::string(siteHost) + "/privacy";
}

std::string AccountLinks::terms(std::string_view siteHost) {
  return siteHost.empty() ? std::string() : "https://" + std::string(siteHost) + "/terms";
}

}  // namespace wren::ui
