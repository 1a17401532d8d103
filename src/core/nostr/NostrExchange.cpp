/*
 * Sends one sealed request through several relays and returns the first answer that any of them
 * yields. The request is sealed once on a separate thread, then posted to every host at the same
 * time, while fetches start gradually and stay under a limit. Each post, fetch and timer is a
 * child task that reports one `Step` into a shared channel, and the loop in `exchange` is the
 * channel's only reader, so its counters need no lock. The host that answered is kept in
 * `BestRelay` and asked first next time.
 */
#include "core/nostr/NostrExchange.h"

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <exception>
#include <set>
#include <thread>

#include "platform/async/OnceEvent.h"
#include "platform/async/TaskSet.h"
#include "platform/async/Within.h"
#include "platform/deploy/Deployment.h"

namespace wren {
namespace {

namespace asio = boost::asio;
using Failure = NostrInbox::Failure;
using PendingPtr = std::shared_ptr<const NostrInbox::Pending>;

// One finished child of the exchange.
struct Step {
  // A post ends as `accepted` or `posted`, a fetch as `found` or `fetched`; the second of each
  // pair means it brought nothing useful.
  enum class Kind { accepted, found, posted, fetched, tick, timeout } kind = Kind::tick;
  std::string host;
  NostrInbox::Answer answer;
};
using Steps = asio::experimental::channel<void(boost::system::error_code, Step)>;

asio::awaitable<void> report(std::shared_ptr<Steps> steps, Step step) {
  co_await steps->async_send(boost::system::error_code{}, std::move(step), asio::use_awaitable);
}

asio::awaitable<void> postTask(Clock* clock, NostrExchange::Relays* relays, Clock::Duration limit, std::string host,
                               PendingPtr pending, std::shared_ptr<Steps> steps) {
  // No verdict within the limit counts like a verdict of false.
  const std::optional<bool> verdict = co_await withinOrNothing(*clock, limit, relays->post(host, pending));
  const bool accepted = verdict.value_or(false);
  // Named first: g++ 12 mishandles class temporaries built inside a co_await's operands.
  Step step;
  step.kind = accepted ? Step::Kind::accepted : Step::Kind::posted;
  if (accepted) step.host = host;
  co_await report(steps, std::move(step));
}

asio::awaitable<void> fetchTask(Clock* clock, NostrExchange::Relays* relays, Clock::Duration limit, std::string host,
                                PendingPtr pending, std::shared_ptr<Steps> steps) {
  // The outer optional is empty when the limit ran out, the inner one when the relay had no
  // answer. Both end as `fetched`, which must still be reported so that `exchange` can free the
  // fetch slot.
  std::optional<std::optional<NostrInbox::Answer>> found =
      co_await withinOrNothing(*clock, limit, relays->fetch(host, pending));
  std::optional<NostrInbox::Answer> answer;
  if (found) answer = std::move(*found);
  Step step;
  step.kind = answer ? Step::Kind::found : Step::Kind::fetched;
  if (answer) {
    step.host = host;
    step.answer = std::move(*answer);
  }
  co_await report(steps, std::move(step));
}

asio::awaitable<void> timerTask(Clock* clock, Clock::Duration after, Step::Kind kind, std::shared_ptr<Steps> steps) {
  co_await clock->sleep(after);
  Step step;
  step.kind = kind;
  co_await report(steps, std::move(step));
}

// The seal, with its proof of work, on a thread of its own (never the caller's network thread).
// Leaving this coroutine, by result or by cancellation, stops the search and joins the thread.
asio::awaitable<PendingPtr> sealAside(NostrInbox::Request request, Bytes inboxKey,
                                      std::chrono::system_clock::time_point now, NostrInbox::SealOptions options,
                                      const Deployment* deployment) {
  auto done = std::make_shared<OnceEvent>();
  auto result = std::make_shared<PendingPtr>();
  std::jthread worker([=, request = std::move(request), inboxKey = std::move(inboxKey)](std::stop_token stop) mutable {
    // This replaces any token the caller put in the options: the thread's own token has to reach
    // the search, or the join after a cancelled wait would last until the seal is complete.
    options.stop = stop;
    try {
      *result = NostrInbox::seal(request, inboxKey, now, options, *deployment);
      // Set only after the result is written, so whoever wakes from the wait reads a finished
      // value.
      done->set();
    } catch (...) {
      done->set(std::current_exception());
    }
  });
  co_await done->wait();
  worker.join();
  co_return *result;
}

}  // namespace

std::optional<std::string> NostrExchange::BestRelay::host() const {
  std::lock_guard guard(lock_);
  return host_;
}

// Exchanges may share one `BestRelay`, so reads and writes take the lock, and `host` hands out a
// copy.
void NostrExchange::BestRelay::remember(std::string host) {
  std::lock_guard guard(lock_);
  host_ = std::move(host);
}

asio::awaitable<NostrInbox::Answer> NostrExchange::exchange(Clock& clock, Relays& relays, BestRelay& best,
                                                            NostrInbox::Request request, std::optional<Bytes> groupKey,
                                                            std::vector<std::string> hosts, Clock::Duration wait,
                                                            Options options, const Deployment& deployment) {
  // Both refusals come before the seal, so a request that cannot be sent costs no proof of work.
  if (!NostrInbox::allowedFor(request.method, request.path)) throw Failure(Failure::Kind::notAllowed);
  if (hosts.empty()) throw Failure(Failure::Kind::noAnswer);
  const Bytes inboxKey = groupKey ? *groupKey : NostrInbox::publicSeed(deployment);
  PendingPtr pending;
  try {
    pending = co_await sealAside(std::move(request), inboxKey, clock.wallNow(), options.seal, &deployment);
  } catch (const boost::system::system_error& e) {
    // Cancellation during the seal ends as `noAnswer`, like cancellation later on; other errors
    // pass through unchanged.
    if (e.code() == asio::error::operation_aborted) throw Failure(Failure::Kind::noAnswer, "cancelled");
    throw;
  }

  const auto executor = co_await asio::this_coro::executor;
  // Room for every step that can be unread at once, so no child waits to send after the loop has
  // ended: one per post, at most `maxFetches` fetches, one timeout and one tick. With 3 hosts that
  // is 3 + `maxFetches` + 2, within the capacity.
  auto steps = std::make_shared<Steps>(executor, hosts.size() + maxFetches + 4);
  TaskSet tasks(executor);
  std::set<std::string> asked;
  // Fetches started whose `fetched` step has not been read yet; `found` needs no decrement because
  // it ends the loop.
  std::size_t inflight = 0;
  int restarts = 0;
  auto ask = [&](const std::string& host) {
    asked.insert(host);
    ++inflight;
    tasks.spawn(fetchTask(&clock, &relays, options.perRelay, host, pending, steps));
  };

  for (const auto& host : hosts) tasks.spawn(postTask(&clock, &relays, options.perRelay, host, pending, steps));
  // The clock for `wait` starts here, so time spent sealing is not counted against it.
  tasks.spawn(timerTask(&clock, wait, Step::Kind::timeout, steps));
  tasks.spawn(timerTask(&clock, options.tick, Step::Kind::tick, steps));
  // Asked without waiting for its post to be accepted, but only if the caller still lists it.
  if (const auto remembered = best.host(); remembered && std::find(hosts.begin(), hosts.end(), *remembered) != hosts.end())
    ask(*remembered);

  std::optional<NostrInbox::Answer> answer;
  std::exception_ptr error;
  try {
    for (;;) {
      Step step = co_await steps->async_receive(asio::use_awaitable);
      if (step.kind == Step::Kind::found) {
        best.remember(step.host);
        answer = std::move(step.answer);
        break;
      }
      if (step.kind == Step::Kind::timeout) break;
      switch (step.kind) {
        case Step::Kind::accepted:
          // A relay that took the request is a likely place for the answer, so it is asked ahead
          // of its turn unless this round already did.
          if (inflight < maxFetches && !asked.contains(step.host)) ask(step.host);
          break;
        case Step::Kind::fetched:
          --inflight;
          break;
        case Step::Kind::tick: {
          std::optional<std::string> pick;
          // Each tick starts at most one fetch, at the first host not yet asked; when all were
          // asked, a new round begins at the front. With hosts A and B, B remembered, free slots
          // and no acceptances, B is asked at once, then the ticks ask A, A again (restart) and B.
          // After `maxRestarts` rounds, ticks start nothing more.
          if (inflight < maxFetches) {
            const auto next = std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return !asked.contains(h); });
            if (next != hosts.end()) {
              pick = *next;
            } else if (restarts < maxRestarts) {
              ++restarts;
              asked.clear();
              pick = hosts.front();
            }
          }
          // The next tick is scheduled only once this one is read, so ticks never pile up in the
          // channel.
          tasks.spawn(timerTask(&clock, options.tick, Step::Kind::tick, steps));
          if (pick) ask(*pick);
          break;
        }
        default:
          break;
      }
    }
  } catch (...) {
    // Kept for later because `co_await` is not allowed inside a handler, and the children must be
    // stopped first.
    error = std::current_exception();
  }
  // Every child ends before the exchange does, also when the caller was cancelled.
  co_await asio::this_coro::reset_cancellation_state();
  // Without the reset above, a cancelled caller would make this await throw at once. The children
  // hold plain pointers to the clock and relays, so they must not outlive the call.
  co_await tasks.stop();
  if (answer) co_return std::move(*answer);
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
      // A cancelled caller ends as an exchange without an answer.
      if (e.code() != asio::error::operation_aborted &&
          e.code() != asio::experimental::error::channel_cancelled)
        throw;
    }
  }
  // Reached on timeout and on cancellation.
  throw Failure(Failure::Kind::noAnswer);
}

asio::awaitable<NostrInbox::Answer> NostrExchange::exchange(Clock& clock, Relays& relays, BestRelay& best,
                                                            NostrInbox::Request request, std::optional<Bytes> groupKey,
                                                            std::vector<std::string> hosts, Clock::Duration wait,
                                                            Options options) {
  return exchange(clock, relays, best, std::move(request), std::move(groupKey), std::move(hosts), wait,
                  std::move(options), Deployment::compiled());
}

}  // namespace wren
