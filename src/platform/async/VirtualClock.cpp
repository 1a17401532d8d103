#include "platform/async/VirtualClock.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/async/ParkedHandler_p.h"

namespace wren {

namespace {
using ParkedTimer = asyncdetail::ParkedHandler<boost::system::error_code>;
// Deadline first, then registration order: the map's order is the firing order.
using TimerKey = std::pair<Clock::MonoTime, std::uint64_t>;
// An arbitrary start well away from the zero time point, which code may use as "never".
constexpr Clock::MonoTime monoStart{std::chrono::hours(24)};

// `t + d` for d >= 0, held at the end of time instead of overflowing: sleeping for Duration::max()
// means "until cancelled", as it does on a real timer.
template <class TimePoint>
TimePoint addSaturated(TimePoint t, typename TimePoint::duration d) {
  if (d <= TimePoint::duration::zero()) return t;
  return TimePoint::max() - t < d ? TimePoint::max() : t + d;
}
}  // namespace

struct VirtualClock::State {
  mutable std::mutex mutex;
  MonoTime mono = monoStart;
  WallTime wallStart;
  std::uint64_t nextSeq = 0;
  std::map<TimerKey, ParkedTimer> timers;
};

namespace {

struct CancelTimer {
  std::weak_ptr<VirtualClock::State> weak;
  TimerKey key;

  void operator()(boost::asio::cancellation_type type) const {
    if ((type & boost::asio::cancellation_type::all) == boost::asio::cancellation_type::none) return;
    auto state = weak.lock();
    if (!state) return;
    std::unique_lock lock(state->mutex);
    auto it = state->timers.find(key);
    // Already fired: the completion is on its way and this cancellation comes too late.
    if (it == state->timers.end()) return;
    ParkedTimer parked = std::move(it->second);
    state->timers.erase(it);
    lock.unlock();
    std::move(parked).complete(boost::asio::error::operation_aborted);
  }
};

}  // namespace

VirtualClock::VirtualClock(boost::asio::io_context& ctx, WallTime wallStart)
    : ctx_(ctx), state_(std::make_shared<State>()) {
  state_->wallStart = wallStart;
}

VirtualClock::~VirtualClock() {
  std::map<TimerKey, ParkedTimer> dropped;
  {
    std::lock_guard lock(state_->mutex);
    dropped.swap(state_->timers);
  }
  // Dropping the handlers unwinds the waiting coroutines through their executors, as the context's
  // own shutdown does for real timers.
}

Clock::WallTime VirtualClock::wallNow() const {
  std::lock_guard lock(state_->mutex);
  return state_->wallStart + std::chrono::duration_cast<WallTime::duration>(state_->mono - monoStart);
}

Clock::MonoTime VirtualClock::monoNow() const {
  std::lock_guard lock(state_->mutex);
  return state_->mono;
}

boost::asio::awaitable<void> VirtualClock::sleep(Duration d) {
  auto state = state_;
  auto start = [state, d](auto handler) {
    ParkedTimer parked(std::move(handler));
    if (d <= Duration::zero()) {
      std::move(parked).complete({});
      return;
    }
    std::lock_guard lock(state->mutex);
    TimerKey key{addSaturated(state->mono, d), state->nextSeq++};
    if (parked.slot().is_connected()) parked.slot().emplace<CancelTimer>(CancelTimer{state, key});
    state->timers.emplace(key, std::move(parked));
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(boost::system::error_code)>(
      std::move(start), boost::asio::use_awaitable);
}

std::size_t VirtualClock::pendingTimers() const {
  std::lock_guard lock(state_->mutex);
  return state_->timers.size();
}

std::optional<Clock::MonoTime> VirtualClock::nextDeadline() const {
  std::lock_guard lock(state_->mutex);
  if (state_->timers.empty()) return std::nullopt;
  return state_->timers.begin()->first.first;
}

bool VirtualClock::fireNext(MonoTime notAfter) {
  std::vector<ParkedTimer> due;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->timers.empty()) return false;
    MonoTime deadline = state_->timers.begin()->first.first;
    // A deadline at the end of time is "never": no amount of advancing reaches it.
    if (deadline > notAfter || deadline == MonoTime::max()) return false;
    state_->mono = std::max(state_->mono, deadline);
    auto it = state_->timers.begin();
    while (it != state_->timers.end() && it->first.first == deadline) {
      due.push_back(std::move(it->second));
      it = state_->timers.erase(it);
    }
  }
  // Posted in registration order onto their executors, so equal deadlines resume in that order.
  for (auto& p : due) std::move(p).complete({});
  return true;
}

void VirtualClock::runUntilIdle() {
  // poll, never run: every spawned coroutine holds work on its executor, so a context whose
  // coroutines all wait on virtual timers is idle without ever running out of work.
  ctx_.restart();
  while (ctx_.poll() > 0) {
    ctx_.restart();
  }
}

void VirtualClock::advance(Duration d) {
  MonoTime target = addSaturated(monoNow(), d);
  runUntilIdle();
  while (fireNext(target)) runUntilIdle();
  {
    std::lock_guard lock(state_->mutex);
    state_->mono = std::max(state_->mono, target);
  }
}

bool VirtualClock::runUntil(const std::function<bool()>& done, Duration limit) {
  MonoTime end = addSaturated(monoNow(), limit);
  for (;;) {
    runUntilIdle();
    if (done()) return true;
    if (!fireNext(end)) return false;
  }
}

bool VirtualClock::runUntilQuiet(Duration limit) {
  runUntil([] { return false; }, limit);
  return pendingTimers() == 0;
}

}  // namespace wren
