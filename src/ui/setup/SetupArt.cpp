/*
 * Computes the poses of three looping pictures from a single time value. smooth() is the base:
 * ramp() stretches it over a time window, glide() moves a point with it, and a rising ramp times
 * one minus a later ramp shows something and hides it again. referenceSeconds() and loopTime()
 * turn the system clock into that time value.
 */
#include "ui/setup/SetupArt.h"

#include <algorithm>
#include <cmath>

namespace wren::ui::SetupArt {

namespace {

// 2001-01-01 00:00:00 UTC in Unix seconds.
constexpr double kReferenceEpoch = 978307200.0;

Point glide(Point from, Point to, double progress) {
  const double s = smooth(progress);
  return {from.x + s * (to.x - from.x), from.y + s * (to.y - from.y)};
}

// A click lasts 0.24 s around its moment: at = 1.3 holds from just after 1.18 to just before 1.42.
bool near(double t, double at) { return std::abs(t - at) < 0.12; }

}  // namespace

double smooth(double x) {
  if (!(x > 0)) return 0;  // also NaN
  if (x >= 1) return 1;
  return x * x * (3 - 2 * x);
}

double ramp(double t, double start, double length) { return smooth((t - start) / length); }

double referenceSeconds(std::chrono::system_clock::time_point now) {
  const auto since = std::chrono::duration<double>(now.time_since_epoch()).count();
  return since - kReferenceEpoch;
}

double loopTime(double seconds, double period) {
  if (!(period > 0) || !std::isfinite(seconds)) return 0;
  double t = std::fmod(seconds, period);
  // Times before the reference epoch leave a negative remainder: -1 with a period of 5 becomes 4.
  if (t < 0) t += period;
  // A negative remainder a hair below zero can round up to the period itself.
  return t >= period ? 0 : t;
}

double artHeight(double offeredHeight) { return std::clamp(0.34 * offeredHeight, 140.0, 220.0); }

SettingsFrame settingsFrame(double t, bool list) {
  using namespace Settings;
  SettingsFrame f;
  if (list) {
    // Each glide ends just before its click: the first arrives at 1.2 for the press at 1.3, the
    // second at 3.6 for the press at 3.75.
    if (t < 2.9)
      f.pointer = glide(start, toggle, t - 0.2);
    else if (t < 5.0)
      f.pointer = glide(toggle, done, (t - 2.9) / 0.7);
    else
      f.pointer = glide(done, start, (t - 5.0) / 1.6);
    f.pressed = near(t, 1.3) || near(t, 3.75);
    f.switchOn = ramp(t, 2.55, 0.25) * (1 - ramp(t, 7.2, 0.4));
    f.card = ramp(t, 1.45, 0.2) * (1 - ramp(t, 2.35, 0.2));
  } else {
    // Between 1.6 and 5.0 the second glide's progress is negative, which smooth() holds at 0, so
    // the pointer rests on allow.
    f.pointer = t < 1.6 ? glide(start, allow, t - 0.2) : glide(allow, start, (t - 5.0) / 1.6);
    f.pressed = near(t, 1.3);
    f.approval = ramp(t, 4.35, 0.25) * (1 - ramp(t, 7.2, 0.4));
    f.card = ramp(t, 3.15, 0.2) * (1 - ramp(t, 4.1, 0.2));
    f.highlight = ramp(t, 0.9, 0.3) * (1 - f.approval);
  }
  f.cardScale = 0.94 + 0.06 * f.card;
  f.cursorCenter = {f.pointer.x + 5, f.pointer.y + 8};
  return f;
}

MoveFrame moveFrame(double t) {
  MoveFrame f;
  f.travel = ramp(t, 0.6, 1.4);
  f.fade = 1 - ramp(t, 2.0, 0.5);
  // Full until 0.4, down to 0.25 at 0.8, back to 1 from 2.6 to 3.2, so the loop starts again
  // without a jump.
  f.source = 0.25 + 0.75 * (1 - ramp(t, 0.4, 0.4)) + 0.75 * ramp(t, 2.6, 0.6);
  f.copySize = 104 - 48 * f.travel;
  f.copyCenter = {110 + 180 * f.travel, 90 + 2 * f.travel};
  f.copyOpacity = t < 0.4 ? 0 : f.fade;
  return f;
}

ConfigFrame configFrame(double t) {
  ConfigFrame f;
  f.ring = ramp(t, 0.6, 0.4) * (1 - ramp(t, 2.0, 0.2));
  f.card = ramp(t, 2.2, 0.3) * (1 - ramp(t, 4.4, 0.4));
  f.cardScale = 0.94 + 0.06 * f.card;
  f.prompt = 1 - 0.6 * f.card;
  return f;
}

}  // namespace wren::ui::SetupArt
