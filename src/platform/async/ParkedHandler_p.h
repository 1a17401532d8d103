#pragma once
// A completion handler put aside until some other party (a virtual timer, a callback from another
// thread) decides the outcome. Shared by the toolkit's own asynchronous operations.

#include <boost/asio/any_completion_executor.hpp>
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/require.hpp>
#include <tuple>
#include <utility>

namespace wren::asyncdetail {

template <class... Args>
class ParkedHandler {
 public:
  template <class Handler>
  explicit ParkedHandler(Handler&& h)
      : slot_(boost::asio::get_associated_cancellation_slot(h)),
        executor_(neverBlocking(h)),
        handler_(std::forward<Handler>(h)) {}

  ParkedHandler(ParkedHandler&&) noexcept = default;
  // The erased handler's move assignment recurses into itself in this Asio release: never assign.
  ParkedHandler& operator=(ParkedHandler&&) = delete;

  /// The operation's cancellation slot; install a handler here to hear per-operation cancellation.
  boost::asio::cancellation_slot& slot() { return slot_; }

  /// Hands the outcome to the handler through its own executor (never inline, so the caller may
  /// hold locks). The cancellation handler installed in the slot is removed first, on that executor.
  void complete(Args... args) && {
    auto ex = std::move(executor_);
    ex.execute(Invoke(std::move(handler_), slot_, std::tuple<Args...>(std::move(args)...)));
  }

 private:
  // Chosen before the executor's type is erased: the erased type cannot require it later.
  template <class Handler>
  static auto neverBlocking(const Handler& h) {
    return boost::asio::require(boost::asio::get_associated_executor(h),
                                boost::asio::execution::blocking.never);
  }

  // A named, move-only function object: the erased handler's converting constructor would accept a
  // copy of a lambda holding it and wrap it inside itself.
  struct Invoke {
    boost::asio::any_completion_handler<void(Args...)> handler;
    boost::asio::cancellation_slot slot;
    std::tuple<Args...> args;

    Invoke(boost::asio::any_completion_handler<void(Args...)> h, boost::asio::cancellation_slot s,
           std::tuple<Args...> a)
        : handler(std::move(h)), slot(s), args(std::move(a)) {}
    Invoke(Invoke&&) noexcept = default;
    Invoke(const Invoke&) = delete;
    void operator()() {
      if (slot.is_connected()) slot.clear();
      std::apply(std::move(handler), std::move(args));
    }
  };

  boost::asio::cancellation_slot slot_;
  boost::asio::any_completion_executor executor_;
  boost::asio::any_completion_handler<void(Args...)> handler_;
};

}  // namespace wren::asyncdetail
