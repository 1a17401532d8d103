#pragma once
// The snapshot tool's plan: the switch, the numbers it reads from the environment, and the list of
// shots a run takes, in order, with the file each one writes. Plain C++ with no Qt: the runner
// (SnapshotRun) renders what the plan lists, and the tests check the plan as tables.
//
// Environment: WREN_SNAPSHOT ("1" turns the tool on), WREN_SNAPSHOT_DIR, WREN_SNAPSHOT_WIDTH,
// WREN_SNAPSHOT_HEIGHT, WREN_SNAPSHOT_SET ("v3": the size-list run), and for the size-list run
// WREN_SNAPSHOT_PREFIX, WREN_SNAPSHOT_SIZES, WREN_SNAPSHOT_SETTLE, WREN_SNAPSHOT_TABS.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren::ui::Snapshot {

/// Reads one environment variable; nullopt when it is not set (set but empty is "").
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;
/// The process environment, read at each call.
EnvReader processEnvironment();

/// True when WREN_SNAPSHOT is exactly "1".
bool isRequested(const EnvReader& env);
bool isRequested();

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

/// The full renders' default size and the compact size, which is also the floor of the full size.
inline constexpr Size windowSize{1040, 780};
inline constexpr Size compactSize{720, 600};
/// No side of a render is larger, and no side is under one point.
inline constexpr double largestSide = 16384;
inline constexpr double smallestSide = 1;
/// No render covers more: a picture of 16384 x 1024 (or 4096 x 4096) pixels is 64 MiB, and a run
/// holds a few copies of one at a time (the window's, the grab and the encoder's), so it stays well
/// under 1 GB. A render at a higher pixel density counts its pixels: it is refused when they exceed
/// this.
inline constexpr double largestArea = 16384.0 * 1024.0;
/// The tray panel's width.
inline constexpr double panelWidth = 320;
inline constexpr double settingsWidth = 440;
/// The size-list run's settle time when none usable is given, and the longest one taken.
inline constexpr std::chrono::milliseconds defaultSettle{900};
inline constexpr std::chrono::seconds longestSettle{60};

/// A number as the tool reads one: the whole text in the C locale (sign, decimal or hexadecimal
/// digits, exponent, "inf", "nan"); empty text, a leading blank or anything after the number is no
/// number.
std::optional<double> readNumber(std::string_view text);
/// The full renders' size: WREN_SNAPSHOT_WIDTH / _HEIGHT when they are numbers, else 1040 x 780;
/// a finite value is held to [floor, 16384] (floor 720 x 600); infinity and NaN give the floor. A
/// size over the largest area keeps its width and is held to that area's height.
Size fullSize(const EnvReader& env);
/// The size-list run's sizes: the default list when WREN_SNAPSHOT_SIZES is absent, else its
/// entries ("1040x780,720x600"); an entry that does not give exactly two numbers, whose width or
/// height is not finite or lies outside [1, 16384], or whose area exceeds the largest, is skipped.
std::vector<Size> sizeList(const EnvReader& env);
/// WREN_SNAPSHOT_SETTLE in seconds, whole nanoseconds; absent, not a number, negative, not finite
/// or over 60 s gives 0.9 s.
std::chrono::nanoseconds settleTime(const EnvReader& env);
/// A side as written in a file name: truncated toward zero, in decimal.
std::string sideText(double side);

enum class Scheme { dark, light };
std::string_view schemeWord(Scheme scheme);

/// The main window's sections, as the model's tab numbers them (`AppModel::Tab`).
enum class Section { connect, locations, protection, account, skip };

/// What a shot renders.
enum class View {
  /// The window root (the shell with the section's page, or whatever page the model's state puts
  /// over it) with the window chrome drawn over it.
  windowRoot,
  /// The welcome page.
  welcome,
  /// The welcome page with the e-mail sign-in page presented over the whole window.
  emailInWindow,
  /// The tray panel.
  panel,
  /// The settings form.
  settings,
  /// The four tray icon looks side by side.
  iconStrip,
};

struct Shot {
  View view = View::windowRoot;
  Scheme scheme = Scheme::dark;
  /// The section set before the shot (window roots only).
  Section section = Section::connect;
  /// The component the shell shows for `section` (window roots only): the shot is only written
  /// when the shell's page area shows it.
  std::string page;
  Size size;
  /// Panels and settings: the height follows the content, the width stays.
  bool fitHeight = false;
  /// Window roots: a new window for this shot; false: the last window root of the same size and
  /// scheme, whose section is switched.
  bool newWindow = true;
  /// Waited before the capture (after the window is made or the section switched).
  std::chrono::milliseconds wait{0};
  /// Icon strips: pixels per point, and whether the ground is dark.
  int scale = 1;
  /// The file name inside the output folder.
  std::string file;
};

/// The component name of the page the shell shows for `section`.
std::string_view pageFor(Section section);
/// The section's word in file names.
std::string_view sectionWord(Section section);

/// The thirty shots of the standard run at full size `full`.
std::vector<Shot> standardShots(Size full);
/// The size-list run's shots, read from `env`.
std::vector<Shot> sizeListShots(const EnvReader& env);
/// The run `env` asks for: the size-list run when WREN_SNAPSHOT_SET is exactly "v3", else the
/// standard one.
std::vector<Shot> plan(const EnvReader& env);

/// Every file name the shots write, each once, in the order first written.
std::vector<std::string> expectedFiles(const std::vector<Shot>& shots);

}  // namespace wren::ui::Snapshot
