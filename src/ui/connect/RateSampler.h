#pragma once
// Transfer rates from the tunnel's cumulative byte counters: one reading a second, the bytes moved
// since the last reading over the time since it (at least 0.2 s), a counter that went backwards read
// as no traffic, a reading the provider did not answer skipped. The live rates of the connection card
// and the connection panel share it.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/model/ModelTunnel.h"
#include "platform/async/Clock.h"

namespace wren::ui {

class RateSampler {
 public:
  using Counters = ModelTunnel::Counters;
  using WallTime = Clock::WallTime;

  static constexpr double minElapsedSeconds = 0.2;
  static constexpr std::chrono::seconds period{1};

  /// Bytes per second from `before` to `after` over `elapsedSeconds` (raised to the floor); a
  /// difference that is not positive gives 0. Pure.
  static double rate(std::int64_t before, std::int64_t after, double elapsedSeconds);

  /// What is shown: nothing before the second answered reading.
  std::optional<double> rx() const { return rx_; }
  std::optional<double> tx() const { return tx_; }
  /// The last answered counters.
  const std::optional<Counters>& totals() const { return totals_; }

  /// Back to nothing shown and no previous reading.
  void reset();
  /// One reading at `now`; none (no answer) changes nothing.
  void take(const std::optional<Counters>& reading, WallTime now);

  /// The sampling of one on-period: resets, ends at once unless `isOn()`, then reads `fetch` right
  /// away and after every `period` on `clock`, calling `changed` after each change. Runs until
  /// cancelled; after every wait it checks the cancellation state and, once cancelled, writes nothing
  /// more. `sampler` and the callables must outlive the coroutine. Awaiting coroutine's executor.
  static boost::asio::awaitable<void> run(RateSampler& sampler, Clock& clock, std::function<bool()> isOn,
                                          std::function<boost::asio::awaitable<std::optional<Counters>>()> fetch,
                                          std::function<void()> changed);

 private:
  std::optional<double> rx_;
  std::optional<double> tx_;
  std::optional<Counters> totals_;
  std::optional<WallTime> lastTime_;
};

}  // namespace wren::ui
