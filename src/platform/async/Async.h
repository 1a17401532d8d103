#pragma once
// The asynchronous toolkit every layer builds on. Each tool has its own header (include just the one
// you use); this header gathers them and shows how they fit together.
//
// Model: C++20 coroutines on Boost.Asio (`boost::asio::awaitable<T>`); errors travel as exceptions;
// cancellation is Asio's per-operation cancellation (a signal bound to an operation's slot, which an
// awaiting coroutine forwards to whatever it awaits). Every wait goes through a `Clock`, so tests run
// the same code in virtual time (`VirtualClock`).
//
//   Clock           wallNow(), monoNow(), sleep(d)             Clock.h (SystemClock.h, VirtualClock.h)
//   within          a time limit on one operation              Within.h  -> TimeoutError
//   race            first good answer; losers cancelled+ended  Race.h
//   ResumeOnce<T>   callbacks -> one awaited result            ResumeOnce.h (OnceEvent.h underneath)
//   TaskHandle<T>   owns one task: cancel, join, join(limit)   TaskHandle.h
//   SharedTask<T>   one task, many waiters                     SharedTask.h
//   TaskSet         background work owned by a long-lived obj  TaskSet.h
//
// How the API client puts them together (sketch):
//
//   class ApiClient {                                  // an actor: everything runs on strand_
//     std::shared_ptr<Shared> shared_;                 // what background tasks may touch
//     wren::SharedTask<Token> refresh_;                // one refresh, however many requests need it
//     wren::TaskSet background_{strand_};              // reports and stragglers; declared last
//
//     boost::asio::awaitable<Reply> send(Request r) {
//       std::vector<boost::asio::awaitable<Reply>> roads;
//       for (auto& road : plan(r)) roads.push_back(wren::within(clock_, params_.perRoad, road.send(r)));
//       Reply reply = co_await wren::race(std::move(roads));     // slower roads cancelled and ended
//       background_.spawn(reportRoads(shared_, stats));         // outlives this call, not the client
//       co_return reply;
//     }
//     boost::asio::awaitable<Token> token() {
//       if (!refresh_ || refresh_.done()) refresh_ = wren::SharedTask<Token>::spawn(strand_,
//       fetchToken(shared_)); auto share = refresh_; co_return co_await share.wait();               // a
//       caller that gives up ends only its wait
//     }
//     boost::asio::awaitable<void> stop() { co_await background_.stop(); }
//   };
//
// Transports bridge callback-style completions with `ResumeOnce` (whichever of connect, failure or
// deadline comes first resumes the waiter, the rest are ignored), and every wait is bounded: by
// `within`, by a race against the clock, or by the stream's own expiry.

#include "platform/async/Clock.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/Race.h"
#include "platform/async/ResumeOnce.h"
#include "platform/async/SharedTask.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"
#include "platform/async/Within.h"
