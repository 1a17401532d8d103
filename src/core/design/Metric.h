#pragma once
// Shared layout numbers, in points, and the single-column page width rule.

namespace wren::Metric {

inline constexpr double radiusSm = 8;
inline constexpr double radiusMd = 12;
inline constexpr double radiusLg = 16;
inline constexpr double radiusXl = 24;
inline constexpr double gutter = 20;
inline constexpr double controlHeight = 36;
inline constexpr double buttonText = 13;
inline constexpr double signInSpacing = 8;
inline constexpr double widePageWidth = 920;

/// The content width of a single-column page in a container `containerWidth` wide: the container less
/// 16 points, never below 0 (also for a width that is not a number), at most 820.
double pageWidth(double containerWidth);

}  // namespace wren::Metric
