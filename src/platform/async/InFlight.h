#pragma once
// Calls an owner runs for others, counted so that the owner's stop can wait for the last of them.
//
//   co_await runOn(strand, calls_.counted(op()));    // counted from here until op's frame is gone
//   ...
//   co_await calls_.drained();                       // in stop(): after the callers were cancelled

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace wren {

/// Counts the coroutines made with `counted` from the moment each is made until its frame is
/// destroyed (ended, failed, cancelled or dropped unstarted). A caller that stops waiting for a call
/// (a cancelled `runOn`) leaves the call winding down on the owner's executor; `drained` is how the
/// owner learns that it has.
/// Threads: every member may be called from any thread.
class InFlight {
 public:
  InFlight();
  ~InFlight();
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

  /// `op`, counted.
  template <class T>
  boost::asio::awaitable<T> counted(boost::asio::awaitable<T> op) {
    return run(std::make_shared<Entry>(state_), std::move(op));
  }

  /// Completes once nothing counted is left (at once when nothing is). Cancelling it ends the wait.
  boost::asio::awaitable<void> drained();

  /// How many are counted now.
  std::size_t size() const;

  struct State;

 private:
  struct Entry {
    explicit Entry(std::shared_ptr<State> state);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    std::shared_ptr<State> state;
  };

  template <class T>
  static boost::asio::awaitable<T> run(std::shared_ptr<Entry> entry, boost::asio::awaitable<T> op) {
    // Held by the frame: the count drops when the frame goes.
    [[maybe_unused]] const auto held = std::move(entry);
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      co_return co_await std::move(op);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace wren
