/*
 * Keeps a count that Entry objects raise and lower, and lets drained() sleep on a one-shot event,
 * which the Entry that brings the count to zero takes out and sets.
 */
#include "platform/async/InFlight.h"

#include <mutex>

#include "platform/async/OnceEvent.h"

namespace wren {

struct InFlight::State {
  mutable std::mutex mutex;
  std::size_t count = 0;
  // Made by the first waiter while something is counted; set (and let go) when the count reaches 0.
  std::shared_ptr<OnceEvent> idle;
};

InFlight::InFlight() : state_(std::make_shared<State>()) {}
InFlight::~InFlight() = default;

InFlight::Entry::Entry(std::shared_ptr<State> s) : state(std::move(s)) {
  std::lock_guard lock(state->mutex);
  ++state->count;
}

InFlight::Entry::~Entry() {
  std::shared_ptr<OnceEvent> wake;
  {
    std::lock_guard lock(state->mutex);
    if (--state->count == 0) wake = std::move(state->idle);
  }
  if (wake) wake->set();
}

boost::asio::awaitable<void> InFlight::drained() {
  auto state = state_;
  // The count may rise again between the wake and this coroutine's resumption, so it is checked
  // afresh; if it is back at 1, a new event is made and awaited.
  for (;;) {
    std::shared_ptr<OnceEvent> idle;
    {
      std::lock_guard lock(state->mutex);
      if (state->count == 0) co_return;
      if (!state->idle) state->idle = std::make_shared<OnceEvent>();
      idle = state->idle;
    }
    co_await idle->wait();
  }
}

std::size_t InFlight::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->count;
}

}  // namespace wren
