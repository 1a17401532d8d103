#pragma once
// Detects a byte counter that has stopped growing: less than `maxBytes` over the last `window`
// seconds. A plain value owned and fed by one caller (the provider), with that caller's clock.

#include <cstdint>
#include <vector>

namespace wren {

struct QuietBytes {
  /// The span over which growth is measured, in seconds.
  static constexpr double window = 20;
  /// Less growth than this over the window counts as quiet.
  static constexpr std::int64_t maxBytes = 300000;

  /// One pair per sample, oldest first.
  std::vector<double> times;
  std::vector<std::int64_t> totals;

  /// Adds a sample (a total below the last one restarts the window) and keeps the newest sample at
  /// least `window` old as the oldest; true when the oldest kept sample is `window` old and the
  /// counter grew by less than `maxBytes` since.
  bool feed(std::int64_t total, double now);
};

}  // namespace wren
