/*
 * Decides from byte counters alone, tracking silence since the last received change and bytes sent
 * in fixed windows. Samples must come in time order.
 */
#include "core/tunnel/QuotaWatch.h"

#include <algorithm>

#include "platform/numeric/Saturating.h"

namespace wren {
namespace {

// Saturating: the totals are the provider's counters.
std::int64_t since(std::int64_t b, std::int64_t a) {
  return saturating::sub(b, a);
}

}  // namespace

bool QuotaWatch::shouldAsk(std::int64_t rx, std::int64_t tx, double now, std::optional<double> handshakeAge) {
  // Without this restart the sleep itself would pass for silence. The last asking time is kept, so
  // `retry` still holds.
  if (lastSample_ && now - *lastSample_ > sleepGap) {
    lastSample_ = now;
    lastRx_ = rx;
    silentSince_ = now;
    txAtSilence_ = tx;
    txMark_ = tx;
    txMarkAt_ = now;
    sentLastWindow_ = 0;
    return false;
  }
  lastSample_ = now;
  if (txMark_ < 0 || tx < txMark_) {
    txMark_ = tx;
    txMarkAt_ = now;
  }
  if (now - txMarkAt_ >= silence) {
    sentLastWindow_ = since(tx, txMark_);
    txMark_ = tx;
    txMarkAt_ = now;
  }
  // An unknown age counts as stale only if the limit is negative.
  const bool stale = handshakeAge ? *handshakeAge > staleHandshake : staleHandshake < 0;
  // Taking the larger of the closed and the open window keeps recent traffic visible just after a
  // window rolls over.
  const std::int64_t recent = std::max(sentLastWindow_, since(tx, txMark_));

  bool ask = false;
  if (rx != lastRx_) {
    lastRx_ = rx;
    silentSince_ = now;
    txAtSilence_ = tx;
    ask = stale && recent >= minSentBytes;
  } else if (now - silentSince_ >= silence) {
    ask = since(tx, txAtSilence_) >= minSentBytes || (stale && recent >= minSentBytes);
  } else {
    ask = stale && recent >= minSentBytes;
  }
  if (!ask) return false;
  if (lastAsked_ && now - *lastAsked_ < retry) return false;
  lastAsked_ = now;
  return true;
}

}  // namespace wren
