/*
 * Lets a test drive the sign-in flows without an app, a service or a browser. The flow's calls are
 * recorded in public fields, and the test scripts the answers through other public fields.
 * Scripted poll and redemption answers leave their queues from the front, and a shared helper
 * turns each into a returned value or a thrown exception; an empty queue gives a default instead.
 * Call times come from the clock passed in, so the pace of polling can be checked without real
 * waiting.
 */
#pragma once
// Fakes of the app model, the link operations and the browser for the sign-in flows, in virtual time.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/signin/SignInHost.h"
#include "core/api/ApiError.h"
#include "core/records/Account.h"
#include "core/records/LinkStarted.h"
#include "platform/async/Clock.h"
#include "platform/async/OnceEvent.h"

namespace wren::test {

class FakeSignInHost final : public SignInHost {
 public:
  bool busy() const override { return busyFlag; }
  void setBusy(bool b) override {
    busyFlag = b;
    busyChanges.push_back(b);
  }
  void warmRoadForSignIn() override { ++warmed; }
  // Ends without suspending, so a flow that waits for a sign-out goes straight on.
  boost::asio::awaitable<void> waitForSignOut() override { co_return; }
  // The code is noted before the answer is worked out, so a test also sees the errors that were
  // not gated.
  bool gate(const ApiError& e) override {
    gateAsked.push_back(e.code);
    return gatedCodes.count(e.code) > 0;
  }
  void commitSession(const Account& a, const std::string& method) override { commits.emplace_back(a, method); }
  void raiseWindow() override { ++raised; }

  bool busyFlag = false;
  std::vector<bool> busyChanges;
  int warmed = 0;
  std::set<std::string> gatedCodes{"maintenance"};
  std::vector<std::string> gateAsked;
  std::vector<std::pair<Account, std::string>> commits;
  int raised = 0;
};

/// One scripted answer: a value, a service error or another failure.
template <class T>
using Answer = std::variant<T, ApiError, std::runtime_error>;

class FakeLinks final : public LinkService {
 public:
  explicit FakeLinks(Clock& clock) : clock_(clock) {}

  // The answer is read, not used up: a second start gets the same result until the test changes
  // `start`.
  boost::asio::awaitable<LinkStarted> linkStart(std::string label) override {
    labels.push_back(label);
    co_return take(start);
  }
  boost::asio::awaitable<std::string> linkPoll(std::string code) override {
    // Time and code are recorded before any hold, so a test can see that a poll is out while it
    // still waits.
    pollTimes.push_back(clock_.monoNow());
    polledCodes.push_back(code);
    if (holdPoll) co_await uncancellable(holdPoll);
    // Without a script the link stays pending. The queue is looked at only after the hold, so a
    // test may add the answer while the poll is held.
    if (polls.empty()) co_return std::string("pending");
    auto a = std::move(polls.front());
    // Popped before take(), which may throw; otherwise a scripted failure would stay in front and
    // be given to the next poll as well.
    polls.pop_front();
    co_return take(a);
  }
  boost::asio::awaitable<Account> linkRedeem(std::string code) override {
    redeemTimes.push_back(clock_.monoNow());
    redeemedCodes.push_back(code);
    if (holdRedeem) co_await uncancellable(holdRedeem);
    if (redeems.empty()) co_return account();
    auto a = std::move(redeems.front());
    redeems.pop_front();
    co_return take(a);
  }
  boost::asio::awaitable<void> linkCancel(std::string code) override {
    cancelled.push_back(code);
    co_return;
  }
  boost::asio::awaitable<void> discardSession() override {
    ++discarded;
    co_return;
  }

  // The record is filled with expiresIn before interval, the reverse of the parameters. Both are
  // 64-bit integers, so a swap would still compile.
  static LinkStarted started(std::int64_t interval = 5, std::int64_t expiresIn = 600,
                             std::string page = "https://account.wren.test/link?code=ABCD") {
    return {"dev-1", "ABCD", "https://account.wren.test/link", std::move(page), expiresIn, interval};
  }
  static Account account() {
    Account a;
    a.accountNumber = "1234";
    a.email = "a@b.test";
    return a;
  }

  Answer<LinkStarted> start = started();
  std::deque<Answer<std::string>> polls;
  std::deque<Answer<Account>> redeems;
  /// When set, a poll (or redemption) waits for it, ignoring cancellation: a call already on the
  /// wire finishes whatever its caller does meanwhile.
  std::shared_ptr<OnceEvent> holdPoll;
  std::shared_ptr<OnceEvent> holdRedeem;

  std::vector<std::string> labels;
  std::vector<Clock::MonoTime> pollTimes;
  std::vector<std::string> polledCodes;
  std::vector<Clock::MonoTime> redeemTimes;
  std::vector<std::string> redeemedCodes;
  std::vector<std::string> cancelled;
  int discarded = 0;

 private:
  // Chooses by the alternative held and throws a copy of its own type, so the caller can catch
  // ApiError apart from other failures.
  template <class T>
  static T take(const Answer<T>& a) {
    if (auto* e = std::get_if<ApiError>(&a)) throw *e;
    if (auto* r = std::get_if<std::runtime_error>(&a)) throw *r;
    return std::get<T>(a);
  }
  // Takes the pointer by value: the coroutine frame then keeps the event alive even if the test
  // clears the hold field meanwhile.
  static boost::asio::awaitable<void> waitFor(std::shared_ptr<OnceEvent> e) { co_await e->wait(); }
  // Runs the wait as a separate coroutine bound to an empty cancellation slot. Awaiting the event
  // directly would pass the caller's cancellation on to it and end the hold early.
  static boost::asio::awaitable<void> uncancellable(std::shared_ptr<OnceEvent> e) {
    auto exec = co_await boost::asio::this_coro::executor;
    co_await boost::asio::co_spawn(exec, waitFor(e),
                                   boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(),
                                                                       boost::asio::use_awaitable));
  }
  Clock& clock_;
};

class FakeOpener final : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    opened.push_back(url);
    return accepts;
  }
  bool openWatched(const std::string& url, std::function<void()> failed) override {
    // Kept even when `accepts` is false. A plain open() adds to `opened` alone, so the two lists
    // share indexes only while each open is a watched one.
    lateFailures.push_back(std::move(failed));
    return open(url);
  }
  bool accepts = true;
  std::vector<std::string> opened;
  /// Per watched open, in order: what tells the caller that it failed afterwards (a test runs it).
  std::vector<std::function<void()>> lateFailures;
};

inline ApiError apiError(std::string code, std::string message = "Message from the service.") {
  return ApiError(code == "network" ? 0 : 400, std::move(code), std::move(message));
}

}  // namespace wren::test
