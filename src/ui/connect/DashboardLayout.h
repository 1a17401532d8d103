#pragma once
// The connect page's two arrangements: columns side by side from 760 points wide, else stacked in one
// scrolling column; and the orb's size in each.

namespace wren::ui {

struct DashboardLayout {
  static constexpr double wideFrom = 760;
  static constexpr double sideWidth = 330;
  static constexpr double stackedSideMax = 460;
  /// Below this height the wide layout takes the smaller orb.
  static constexpr double tallFrom = 560;

  static bool wide(double width) { return width >= wideFrom; }
  /// 210 or 168 in the wide layout (by height), 160 when stacked. Pure.
  static double orbDiameter(double width, double height) {
    if (!wide(width)) return 160;
    return height < tallFrom ? 168 : 210;
  }
};

}  // namespace wren::ui
