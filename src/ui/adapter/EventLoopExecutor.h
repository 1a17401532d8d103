#pragma once
// The main executor of the application: an Asio executor whose work runs on the Qt event loop of the
// GUI thread. The app model, the tunnel controller and the sign-in flow run on it, so every model
// change happens where QML reads it, and an awaited API call (made on the network threads) resumes
// here.
//
//   EventLoopContext main;                          // GUI thread, before anything uses it
//   auto model = AppModel::create({main.get_executor(), ...});
//
// Timers made on the executor (`steady_timer`) are served by Asio's scheduler on a thread of its
// own; their completions come back through `execute`, as every handler does.

#include <QObject>
#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace wren::ui {

class EventLoopContext : public boost::asio::execution_context {
 public:
  class executor_type;

  /// One job posted to the event loop: run once on the GUI thread, or destroyed unrun when the
  /// context goes first.
  struct Job {
    virtual ~Job() = default;
    virtual void run() = 0;
  };

  /// GUI thread, after the application object exists. Work goes to that thread's event loop.
  EventLoopContext();
  /// Shuts the services down (timers' waits are destroyed unrun) and drops jobs not yet run. GUI
  /// thread, with the event loop no longer needed by anything made on this context.
  ~EventLoopContext();
  EventLoopContext(const EventLoopContext&) = delete;
  EventLoopContext& operator=(const EventLoopContext&) = delete;

  executor_type get_executor() noexcept;

  /// Whether the caller runs on the GUI thread this context posts to.
  bool runningInThisThread() const noexcept { return std::this_thread::get_id() == thread_; }

  /// Queues `job` behind everything already posted. Any thread.
  void post(std::unique_ptr<Job> job);

 private:
  class Receiver;
  std::thread::id thread_;
  std::unique_ptr<Receiver> receiver_;
};

/// Copyable and cheap: a pointer to its context. Never runs work inline (blocking.never): `execute`
/// always posts, even from the GUI thread.
class EventLoopContext::executor_type {
 public:
  explicit executor_type(EventLoopContext& context) noexcept : context_(&context) {}

  EventLoopContext& query(boost::asio::execution::context_t) const noexcept { return *context_; }
  static constexpr boost::asio::execution::blocking_t::never_t query(
      boost::asio::execution::blocking_t) noexcept {
    return boost::asio::execution::blocking.never;
  }
  executor_type require(boost::asio::execution::blocking_t::never_t) const noexcept { return *this; }

  bool running_in_this_thread() const noexcept { return context_->runningInThisThread(); }

  template <class F>
  void execute(F&& f) const {
    using Fn = std::decay_t<F>;
    struct Held final : Job {
      explicit Held(F&& fn) : fn(std::forward<F>(fn)) {}
      void run() override { std::move(fn)(); }
      Fn fn;
    };
    context_->post(std::make_unique<Held>(std::forward<F>(f)));
  }

  friend bool operator==(const executor_type& a, const executor_type& b) noexcept {
    return a.context_ == b.context_;
  }
  friend bool operator!=(const executor_type& a, const executor_type& b) noexcept {
    return a.context_ != b.context_;
  }

 private:
  EventLoopContext* context_;
};

inline EventLoopContext::executor_type EventLoopContext::get_executor() noexcept {
  return executor_type(*this);
}

static_assert(boost::asio::execution::is_executor<EventLoopContext::executor_type>::value);

}  // namespace wren::ui
