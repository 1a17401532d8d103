#include "ui/connect/RateSampler.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

#include "platform/async/Cancelled.h"

namespace wren::ui {

double RateSampler::rate(std::int64_t before, std::int64_t after, double elapsedSeconds) {
  const double elapsed = elapsedSeconds >= minElapsedSeconds ? elapsedSeconds : minElapsedSeconds;
  // Subtract as unsigned: counters far apart must not overflow.
  if (after <= before) return 0;
  const auto moved = static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(before);
  return static_cast<double>(moved) / elapsed;
}

void RateSampler::reset() {
  rx_.reset();
  tx_.reset();
  totals_.reset();
  lastTime_.reset();
}

void RateSampler::take(const std::optional<Counters>& reading, WallTime now) {
  if (!reading) return;
  if (totals_ && lastTime_) {
    const double elapsed = std::chrono::duration<double>(now - *lastTime_).count();
    rx_ = rate(totals_->rx, reading->rx, elapsed);
    tx_ = rate(totals_->tx, reading->tx, elapsed);
  }
  totals_ = reading;
  lastTime_ = now;
}

boost::asio::awaitable<void> RateSampler::run(std::shared_ptr<RateSampler> shared, Clock& clock, std::function<bool()> isOn,
                                              std::function<boost::asio::awaitable<std::optional<Counters>>()> fetch,
                                              std::function<void()> changed) {
  // A run cancelled before it started (its view went) touches nothing.
  if (co_await cancelled()) co_return;
  RateSampler& sampler = *shared;
  sampler.reset();
  changed();
  if (!isOn()) co_return;
  auto reading = co_await fetch();
  if (co_await cancelled()) co_return;
  sampler.take(reading, clock.wallNow());
  changed();
  for (;;) {
    try {
      co_await clock.sleep(period);
    } catch (const boost::system::system_error&) {
      // A sleep that ended early is not a reason to stop; cancellation is, and is checked below.
    }
    if (co_await cancelled()) co_return;
    reading = co_await fetch();
    // The tunnel may have gone down, or the view moved on, while the provider answered.
    if (co_await cancelled()) co_return;
    if (!reading) continue;
    sampler.take(reading, clock.wallNow());
    changed();
  }
}

}  // namespace wren::ui
