/*
 * Keeps a sliding window of counter samples in two parallel vectors that must stay equal in
 * length.
 */
#include "core/tunnel/QuietBytes.h"

#include "platform/numeric/Saturating.h"

namespace wren {

bool QuietBytes::feed(std::int64_t total, double now) {
  if (!totals.empty() && total < totals.back()) {
    times.clear();
    totals.clear();
  }
  times.push_back(now);
  totals.push_back(total);
  // With samples at 0, 10, 20 and 30, the one at 10 is already 20 old, so 0 is dropped and 10
  // becomes the base.
  std::size_t drop = 0;
  while (times.size() - drop >= 2 && now - times[drop + 1] >= window) ++drop;
  times.erase(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(drop));
  totals.erase(totals.begin(), totals.begin() + static_cast<std::ptrdiff_t>(drop));
  // Saturating: the totals come from counters we do not control.
  return now - times.front() >= window && saturating::sub(total, totals.front()) < maxBytes;
}

}  // namespace wren
