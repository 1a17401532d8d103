/*
 * Compares the newest traffic totals with the oldest sample kept to judge whether a road still
 * answers.
 */
#include "core/tunnel/DeadRoadWatch.h"

#include <algorithm>

#include "platform/numeric/Saturating.h"

namespace wren {

void DeadRoadWatch::reset(double now) {
  samples_.clear();
  quietUntil_ = now + quiet;
}

bool DeadRoadWatch::feed(std::int64_t rx, std::int64_t tx, double now) {
  if (!samples_.empty() && (rx < samples_.back().rx || tx < samples_.back().tx)) samples_.clear();
  samples_.push_back(Point{now, rx, tx});
  // The spare 5 seconds here and the 2 below tolerate uneven feeding: a verdict rests on a sample
  // 28 to 35 seconds old.
  std::erase_if(samples_, [&](const Point& p) { return now - p.at > window + 5; });
  if (now < quietUntil_ || samples_.empty()) return false;
  const Point& first = samples_.front();
  if (now - first.at < window - 2) return false;
  // Saturating: the totals are the provider's counters.
  if (saturating::sub(tx, first.tx) >= minSent && saturating::sub(rx, first.rx) < maxBack) {
    // Clearing the samples as well makes the next verdict rest on new ones alone.
    quietUntil_ = now + quiet;
    samples_.clear();
    return true;
  }
  return false;
}

}  // namespace wren
