/*
 * Turns environment variables into an ordered list of shots, without rendering anything. plan
 * chooses between two builders: standardShots, a fixed list around one full size, and
 * sizeListShots, whose sizes, waits and file names come from further variables. Both rely on
 * order: a shot with newWindow false continues in the window of the window-root shot before it, so
 * entries cannot be moved or dropped one by one. Unusable input falls back to a default, is held
 * to a limit or is skipped; it does not stop a run. expectedFiles gives the names to check the
 * results against.
 */
#include "ui/snapshot/SnapshotPlan.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <unordered_set>

namespace wren::ui::Snapshot {

namespace {

using std::chrono::milliseconds;

// strtod would skip leading white space by itself; readNumber uses this to refuse it. The list is
// fixed so that the process locale has no say.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The C locale, made once: the toolkit switches the process locale, and a decimal comma must not
// change what a size means.
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound is inclusive because a trailing separator leaves start equal to the size, where
  // substr still gives an empty view. Empty parts are dropped, so ",720x600," yields one entry.
  // The views point into text, which must outlive them.
  while (start <= text.size()) {
    const std::size_t end = text.find(at, start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

bool usableSide(double side) { return std::isfinite(side) && side >= smallestSide && side <= largestSide; }

double heldSide(std::optional<double> value, double fallback, double floor) {
  if (!value) return fallback;
  // This test comes first because comparisons with NaN are false, so NaN would reach the last
  // return. With a floor of 720, 500 gives 720, 20000 gives 16384 and infinity gives 720.
  if (!std::isfinite(*value)) return floor;
  if (*value < floor) return floor;
  if (*value > largestSide) return largestSide;
  return *value;
}

struct SectionRow {
  Section section;
  std::string_view word;
  std::string_view page;
};

// The shell's page per section, in the order of the standard run's tab list.
constexpr SectionRow sectionRows[] = {
    {Section::connect, "connect", "ConnectPage"},       {Section::locations, "locations", "LocationsPage"},
    {Section::protection, "protection", "ProtectionPage"}, {Section::skip, "skip", "SplitTunnelPage"},
    {Section::account, "account", "AccountPage"},
};

const SectionRow& row(Section section) {
  for (const auto& r : sectionRows) {
    if (r.section == section) return r;
  }
  return sectionRows[0];
}

Shot windowShot(Scheme scheme, Section section, Size size, bool newWindow, milliseconds wait, std::string file) {
  Shot s;
  s.view = View::windowRoot;
  s.scheme = scheme;
  s.section = section;
  s.page = std::string(pageFor(section));
  s.size = size;
  s.newWindow = newWindow;
  s.wait = wait;
  s.file = std::move(file);
  return s;
}

Shot plainShot(View view, Scheme scheme, Size size, milliseconds wait, std::string file) {
  Shot s;
  s.view = view;
  s.scheme = scheme;
  s.size = size;
  s.wait = wait;
  s.file = std::move(file);
  return s;
}

}  // namespace

EnvReader processEnvironment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

bool isRequested(const EnvReader& env) { return env("WREN_SNAPSHOT") == std::optional<std::string>("1"); }
bool isRequested() { return isRequested(processEnvironment()); }

std::optional<double> readNumber(std::string_view text) {
  if (text.empty() || isBlank(text.front())) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale());
  // The number must reach the end of the whole string: "720px" stops at p and is refused, and so
  // is text with a NUL inside. "1e999" overflows to infinity and is returned as such, so callers
  // test for finite values.
  if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

Size fullSize(const EnvReader& env) {
  auto number = [&env](std::string_view name) -> std::optional<double> {
    auto text = env(name);
    return text ? readNumber(*text) : std::nullopt;
  };
  // Text that is no number counts as unset and takes the default. If both sides are held at 16384,
  // the area limit of 16777216 cuts the height to 1024.
  Size size{heldSide(number("WREN_SNAPSHOT_WIDTH"), windowSize.width, compactSize.width),
            heldSide(number("WREN_SNAPSHOT_HEIGHT"), windowSize.height, compactSize.height)};
  // The floor's area is far under the largest, so the held height never drops under the floor.
  if (size.width * size.height > largestArea) size.height = std::floor(largestArea / size.width);
  return size;
}

std::vector<Size> sizeList(const EnvReader& env) {
  const auto value = env("WREN_SNAPSHOT_SIZES");
  // Only an absent variable brings the default list; an empty one gives no sizes, and
  // sizeListShots then plans just panels, settings and icon strips.
  if (!value) return {{1040, 780}, {960, 660}, {720, 600}};
  std::vector<Size> sizes;
  for (std::string_view entry : split(*value, ',')) {
    std::vector<double> numbers;
    for (std::string_view part : split(entry, 'x')) {
      // Parts that are no number are passed over, so the count of numbers decides. Hexadecimal
      // cannot be used here: "0x500x300" splits into 0, 500 and 300 and is skipped as three
      // numbers.
      if (auto n = readNumber(part)) numbers.push_back(*n);
    }
    if (numbers.size() != 2 || !usableSide(numbers[0]) || !usableSide(numbers[1])) continue;
    if (numbers[0] * numbers[1] > largestArea) continue;
    sizes.push_back({numbers[0], numbers[1]});
  }
  return sizes;
}

std::chrono::nanoseconds settleTime(const EnvReader& env) {
  const auto text = env("WREN_SNAPSHOT_SETTLE");
  const auto seconds = text ? readNumber(*text) : std::nullopt;
  // The range is tested before the cast, which would be undefined for NaN or a value too large for
  // the integer. "0.25" gives 250000000 ns; exactly 60 is still taken.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
      *seconds > static_cast<double>(longestSettle.count()))
    return defaultSettle;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(*seconds * 1e9));
}

std::string sideText(double side) {
  // Sides are finite and within [1, 16384] by the time a name is made; the guard keeps the
  // conversion defined for anything else.
  if (!std::isfinite(side) || std::fabs(side) > 1e15) return "0";
  return std::to_string(static_cast<long long>(std::trunc(side)));
}

std::string_view schemeWord(Scheme scheme) { return scheme == Scheme::dark ? "dark" : "light"; }
std::string_view pageFor(Section section) { return row(section).page; }
std::string_view sectionWord(Section section) { return row(section).word; }

std::vector<Shot> standardShots(Size full) {
  std::vector<Shot> shots;
  for (Scheme scheme : {Scheme::dark, Scheme::light}) {
    const std::string word(schemeWord(scheme));
    // The full host is made once per scheme and waits 0.3 s; every section then waits 0.25 s.
    bool first = true;
    for (const auto& r : sectionRows) {
      // The first section opens the window and the other four switch the section in it; 550 ms is
      // the 0.3 s for the new window plus the usual 250.
      shots.push_back(windowShot(scheme, r.section, full, first, milliseconds(first ? 550 : 250),
                                 word + "-" + std::string(r.word) + ".png"));
      first = false;
    }
    shots.push_back(plainShot(View::welcome, scheme, full, milliseconds(0), word + "-welcome.png"));
    // Set again because the compact size needs a window of its own. With five full, five compact
    // and five other shots, a scheme has fifteen.
    first = true;
    for (const auto& r : sectionRows) {
      shots.push_back(windowShot(scheme, r.section, compactSize, first, milliseconds(first ? 550 : 250),
                                 word + "-compact-" + std::string(r.word) + ".png"));
      first = false;
    }
    shots.push_back(plainShot(View::emailInWindow, scheme, compactSize, milliseconds(700), word + "-email-inwindow.png"));
    shots.push_back(plainShot(View::panel, scheme, {panelWidth, 330}, milliseconds(0), word + "-menubar.png"));
    shots.push_back(plainShot(View::panel, scheme, {panelWidth, 520}, milliseconds(0), word + "-menubar-open.png"));
    shots.push_back(plainShot(View::settings, scheme, {settingsWidth, 520}, milliseconds(0), word + "-settings.png"));
  }
  return shots;
}

std::vector<Shot> sizeListShots(const EnvReader& env) {
  const std::string prefix = env("WREN_SNAPSHOT_PREFIX").value_or("v3");
  const auto settle = std::chrono::duration_cast<milliseconds>(settleTime(env));
  const bool sections = env("WREN_SNAPSHOT_TABS") == std::optional<std::string>("1");
  const auto sizes = sizeList(env);
  std::vector<Shot> shots;
  for (Scheme scheme : {Scheme::dark, Scheme::light}) {
    const std::string word(schemeWord(scheme));
    for (const Size& size : sizes) {
      const std::string stem = prefix + "-" + word + "-" + sideText(size.width) + "x" + sideText(size.height);
      shots.push_back(windowShot(scheme, Section::connect, size, true, settle, stem + ".png"));
      // Section shots come directly after the connect shot of the first size, whose window they
      // reuse. The test compares values, so a repeated first size gets them again.
      if (!sections || !(size == sizes.front())) continue;
      for (const auto& r : sectionRows) {
        if (r.section == Section::connect) continue;
        shots.push_back(windowShot(scheme, r.section, size, false, milliseconds(500),
                                   stem + "-" + std::string(r.word) + ".png"));
      }
    }
    Shot panel = plainShot(View::panel, scheme, {panelWidth, 900}, milliseconds(800), "menubar-" + prefix + "-" + word + ".png");
    panel.fitHeight = true;
    shots.push_back(panel);
  }
  for (Scheme scheme : {Scheme::dark, Scheme::light}) {
    Shot settings = plainShot(View::settings, scheme, {settingsWidth, 900}, milliseconds(800),
                              "settings-" + prefix + "-" + std::string(schemeWord(scheme)) + ".png");
    settings.fitHeight = true;
    shots.push_back(settings);
  }
  // The tray icon strips: light ground first, each at 1x and 2x.
  for (Scheme ground : {Scheme::light, Scheme::dark}) {
    for (int scale : {1, 2}) {
      Shot strip = plainShot(View::iconStrip, ground, {176, 24}, milliseconds(0),
                             "menubar-icon-" + std::string(schemeWord(ground)) + "@" + std::to_string(scale) + "x.png");
      strip.scale = scale;
      shots.push_back(strip);
    }
  }
  return shots;
}

std::vector<Shot> plan(const EnvReader& env) {
  if (env("WREN_SNAPSHOT_SET") == std::optional<std::string>("v3")) return sizeListShots(env);
  return standardShots(fullSize(env));
}

std::vector<std::string> expectedFiles(const std::vector<Shot>& shots) {
  std::vector<std::string> files;
  std::unordered_set<std::string> seen;
  for (const auto& s : shots) {
    // Two shots may share a name, for example sizes 1040 and 1040.5 wide, which both read 1040;
    // insert reports false for the second.
    if (seen.insert(s.file).second) files.push_back(s.file);
  }
  return files;
}

}  // namespace wren::ui::Snapshot
