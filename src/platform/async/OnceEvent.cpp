/*
 * Parks each waiting coroutine's handler in a map under a numbered key until set() or that
 * waiter's own cancellation takes it out. Whichever of the two removes the entry under the mutex
 * completes it, so a handler is completed once. The outcome stays stored after set(), and later
 * waits finish from it without being parked.
 */
#include "platform/async/OnceEvent.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/async/ParkedHandler_p.h"

namespace wren {

namespace {
using Parked = asyncdetail::ParkedHandler<std::exception_ptr>;
}

struct OnceEvent::State {
  mutable std::mutex mutex;
  bool set = false;
  std::exception_ptr error;
  std::uint64_t nextWaiter = 0;
  std::map<std::uint64_t, Parked> waiters;
};

namespace {

struct CancelWait {
  // Weak, so a cancellation handler still sitting in a slot does not keep the state alive.
  std::weak_ptr<OnceEvent::State> weak;
  std::uint64_t id;

  void operator()(boost::asio::cancellation_type type) const {
    if ((type & boost::asio::cancellation_type::all) == boost::asio::cancellation_type::none) return;
    auto state = weak.lock();
    if (!state) return;
    std::unique_lock lock(state->mutex);
    auto it = state->waiters.find(id);
    // set() came first and has already taken the handler, so the cancellation changes nothing for
    // this wait.
    if (it == state->waiters.end()) return;
    Parked parked = std::move(it->second);
    state->waiters.erase(it);
    lock.unlock();
    std::move(parked).complete(
        std::make_exception_ptr(boost::system::system_error(boost::asio::error::operation_aborted)));
  }
};

boost::asio::awaitable<void> waitOn(std::shared_ptr<OnceEvent::State> state) {
  auto start = [state](auto handler) {
    Parked parked(std::move(handler));
    std::unique_lock lock(state->mutex);
    if (state->set) {
      auto error = state->error;
      lock.unlock();
      std::move(parked).complete(error);
      return;
    }
    auto id = state->nextWaiter++;
    // Must come before the emplace below, which moves parked away; the id is how CancelWait finds
    // the entry again.
    if (parked.slot().is_connected()) parked.slot().emplace<CancelWait>(CancelWait{state, id});
    state->waiters.emplace(id, std::move(parked));
  };
  co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void(std::exception_ptr)>(
      std::move(start), boost::asio::use_awaitable);
}

}  // namespace

OnceEvent::OnceEvent() : state_(std::make_shared<State>()) {}

OnceEvent::~OnceEvent() = default;

bool OnceEvent::set(std::exception_ptr error) {
  std::vector<Parked> woken;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->set) return false;
    state_->set = true;
    state_->error = error;
    for (auto& [id, parked] : state_->waiters) woken.push_back(std::move(parked));
    state_->waiters.clear();
  }
  for (auto& parked : woken) std::move(parked).complete(error);
  return true;
}

bool OnceEvent::isSet() const {
  std::lock_guard lock(state_->mutex);
  return state_->set;
}

// Not a coroutine itself: state_ is copied during the call, so the returned wait does not touch
// this object when it is awaited later.
boost::asio::awaitable<void> OnceEvent::wait() const {
  return waitOn(state_);
}

}  // namespace wren
