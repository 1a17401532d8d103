#pragma once
// The production clock: the operating system's clocks and Asio's steady timer.

#include "platform/async/Clock.h"

namespace wren {

/// `std::chrono::system_clock` and `std::chrono::steady_clock`; waits on a `steady_timer` bound to
/// the awaiting coroutine's executor. Stateless: one instance may serve every executor and thread.
class SystemClock final : public Clock {
 public:
  WallTime wallNow() const override;
  MonoTime monoNow() const override;
  boost::asio::awaitable<void> sleep(Duration d) override;
};

}  // namespace wren
