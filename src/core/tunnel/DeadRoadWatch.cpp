#include "core/tunnel/DeadRoadWatch.h"

#include <algorithm>

namespace wren {
namespace {

// b - a, saturating: the totals are the provider's counters.
std::int64_t grown(std::int64_t b, std::int64_t a) {
  std::int64_t d = 0;
  if (__builtin_sub_overflow(b, a, &d)) return b > a ? INT64_MAX : INT64_MIN;
  return d;
}

}  // namespace

void DeadRoadWatch::reset(double now) {
  samples_.clear();
  quietUntil_ = now + quiet;
}

bool DeadRoadWatch::feed(std::int64_t rx, std::int64_t tx, double now) {
  if (!samples_.empty() && (rx < samples_.back().rx || tx < samples_.back().tx)) samples_.clear();
  samples_.push_back(Point{now, rx, tx});
  std::erase_if(samples_, [&](const Point& p) { return now - p.at > window + 5; });
  if (now < quietUntil_ || samples_.empty()) return false;
  const Point& first = samples_.front();
  if (now - first.at < window - 2) return false;
  if (grown(tx, first.tx) >= minSent && grown(rx, first.rx) < maxBack) {
    quietUntil_ = now + quiet;
    samples_.clear();
    return true;
  }
  return false;
}

}  // namespace wren
