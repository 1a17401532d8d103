#pragma once
// The shared columns of settings-style lists, in points, and the desktop spacing scale.

namespace wren {

namespace ListKit {
inline constexpr double gutter = 16;      ///< horizontal margin of list content on both sides
inline constexpr double iconColumn = 32;  ///< width and height of a row's icon column
inline constexpr double iconGap = 14;     ///< gap between the icon column and the row text
inline constexpr double textInset = iconColumn + iconGap;  ///< where row text starts after the gutter
inline constexpr double rowHeight = 64;   ///< minimum height of a row
}  // namespace ListKit

namespace WideDesign {
inline constexpr double s1 = 8;
inline constexpr double s2 = 16;
inline constexpr double s3 = 24;
inline constexpr double s4 = 32;
inline constexpr double panelRadius = 20;  ///< corner radius of a desktop control panel
}  // namespace WideDesign

}  // namespace wren
