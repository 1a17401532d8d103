/*
 * A receive count that changed, or a send count that fell, sets a new mark; with the receive count
 * unchanged, feed measures bytes sent and time passed from that mark.
 */
#include "core/tunnel/StallAfterChange.h"

#include "platform/numeric/Saturating.h"

namespace wren {

void StallAfterChange::networkChanged(double now) {
  watchUntil_ = now + window;
  lastRx_ = -1;
}

void StallAfterChange::end() {
  watchUntil_ = 0;
  lastRx_ = -1;
}

bool StallAfterChange::feed(std::int64_t rx, std::int64_t tx, double now) {
  if (now > watchUntil_) {
    lastRx_ = -1;
    return false;
  }
  if (lastRx_ >= 0 && rx == lastRx_ && tx >= lastTx_) {
    // Saturating: the counters are the provider's and may be anything.
    if (saturating::sub(tx, lastTx_) < minSent || now - replyAt_ < stall) return false;
    // The receive mark stays, so a lasting stall is reported again only after another 3 seconds
    // and 500 bytes.
    replyAt_ = now;
    lastTx_ = tx;
    return true;
  }
  lastRx_ = rx;
  lastTx_ = tx;
  replyAt_ = now;
  return false;
}

}  // namespace wren
