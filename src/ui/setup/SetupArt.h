#pragma once
// The set-up illustrations as numbers: each picture is a pure function of one time within its loop,
// built from smoothstep ramps over fixed windows of that time. The QML pictures draw what these
// functions give; nothing here keeps state.

#include <chrono>

namespace wren::ui::SetupArt {

/// Smoothstep: x clamped to 0…1, then x²·(3 − 2x).
double smooth(double x);
/// 0 before `start`, rising smoothly to 1 at `start + length`.
double ramp(double t, double start, double length);

/// Seconds since 2001-01-01 00:00:00 UTC, the epoch every loop's phase is counted from.
double referenceSeconds(std::chrono::system_clock::time_point now);
/// The time within a loop of `period` seconds: 0 up to (not including) `period`; 0 for a period ≤ 0.
double loopTime(double referenceSeconds, double period);

/// The height the set-up frame gives its illustration in an offered height: 0.34 of it, within
/// 140…220.
double artHeight(double offeredHeight);

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// The settings picture: an area of 420 × 228, origin top left.
namespace Settings {
inline constexpr double period = 8.4;
inline constexpr double still = 5.6;
/// The frame a finished picture shows without a loop.
inline constexpr double finishedTime = 6.0;
inline constexpr double width = 420;
inline constexpr double height = 228;
inline constexpr Point sheetCenter{210, 108};
inline constexpr Point toggle{290, 106};
inline constexpr Point done{288, 143};
inline constexpr Point allow{370, 118};
inline constexpr Point start{330, 214};
/// Where the authorisation card's centre sits: the list form, the window form.
inline constexpr Point listCardCenter{210, 110};
inline constexpr Point windowCardCenter{286, 128};
}  // namespace Settings

struct SettingsFrame {
  /// The pointer's target point (its tip lies 1.5 above and left of it).
  Point pointer;
  /// Where the 13 × 19 pointer box's centre goes: `pointer` + (5, 8).
  Point cursorCenter;
  /// The click ring shows.
  bool pressed = false;
  /// List form: how far the switch is on.
  double switchOn = 0;
  /// The authorisation card's opacity; it is scaled by `cardScale` about its centre.
  double card = 0;
  double cardScale = 0.94;
  /// Window form: how far the row shows as allowed, and the highlight ring on "Allow".
  double approval = 0;
  double highlight = 0;
};

/// One frame at `t` (seconds within the loop); `list` picks the list form, else the window form.
SettingsFrame settingsFrame(double t, bool list);

/// The move picture: an area of 400 × 180.
namespace Move {
inline constexpr double period = 3.6;
inline constexpr double still = 0.2;
}  // namespace Move

struct MoveFrame {
  double travel = 0;   ///< 0…1 along the way into the folder
  double fade = 1;     ///< the travelling copy's fade-out factor
  double source = 1;   ///< the opacity of the icon left behind
  double copySize = 104;
  Point copyCenter{110, 90};
  double copyOpacity = 0;
};
MoveFrame moveFrame(double t);

/// The configuration picture: an area of 400 × 200.
namespace Config {
inline constexpr double period = 5.0;
inline constexpr double still = 1.4;
/// The card's offset from the picture's centre.
inline constexpr Point cardOffset{70, 30};
}  // namespace Config

struct ConfigFrame {
  double ring = 0;    ///< the highlight on "Allow"
  double card = 0;    ///< the authorisation card's opacity
  double cardScale = 0.94;
  double prompt = 1;  ///< the prompt's opacity (dims while the card shows)
};
ConfigFrame configFrame(double t);

}  // namespace wren::ui::SetupArt
