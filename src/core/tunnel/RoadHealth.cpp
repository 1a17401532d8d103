/*
 * Sorts speeds and round trips into named buckets and keeps a streak of slow minutes. The owner
 * feeds a Watch, asks shouldMove, and must call moved after acting on it, or the advice stays on.
 */
#include "core/tunnel/RoadHealth.h"

#include <cmath>

#include "platform/numeric/Saturating.h"

namespace wren::RoadHealth {

const std::set<std::string, std::less<>>& speeds() {
  static const std::set<std::string, std::less<>> s = {std::string(slow), std::string(mid),
                                                       std::string(fast)};
  return s;
}

const std::set<std::string, std::less<>>& rtts() {
  static const std::set<std::string, std::less<>> s = {"", "lt100", "lt300", "gt300"};
  return s;
}

std::string_view speedBucket(std::int64_t peakBytesPerSec) {
  if (peakBytesPerSec < slowBytesPerSec) return slow;
  if (peakBytesPerSec < fastBytesPerSec) return mid;
  return fast;
}

std::string_view rttBucket(std::optional<double> seconds) {
  // Must come first: NaN fails every "less than" test and would otherwise end as "gt300".
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "";
  if (*seconds < 0.1) return "lt100";
  if (*seconds < 0.3) return "lt300";
  return "gt300";
}

std::optional<Sample> Watch::feed(std::int64_t rateBytesPerSec, std::int64_t deltaBytes, double now) {
  // Saturating: the counters are the provider's and may be anything.
  if (deltaBytes > 0) minuteBytes_ = saturating::add(minuteBytes_, deltaBytes);
  if (rateBytesPerSec > peak_) peak_ = rateBytesPerSec;
  if (now - minuteStart_ < 60) return std::nullopt;
  const std::int64_t bytes = minuteBytes_, peak = peak_;
  // The next minute starts at this feed, not on a 60-second grid: closing at 75 means the next
  // closes at 135 or later.
  minuteStart_ = now;
  minuteBytes_ = 0;
  peak_ = 0;
  // A light minute leaves the streak as it was, so slow, slow, light, slow still counts three.
  if (bytes < demandBytes) return std::nullopt;
  auto speed = speedBucket(peak);
  slowStreak_ = speed == slow ? slowStreak_ + 1 : 0;
  return Sample{std::string(speed), peak, bytes};
}

bool Watch::shouldMove(double now) const {
  return slowStreak_ >= slowStreak && (!lastMove_ || now - *lastMove_ >= moveQuiet);
}

void Watch::moved(double now) {
  lastMove_ = now;
  slowStreak_ = 0;
}

}  // namespace wren::RoadHealth
