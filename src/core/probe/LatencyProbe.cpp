/*
 * Times TCP connects and reports the lowest time found. The overloads without a Dial build one
 * from the environment and hand over to those that take one, which drop unusable hosts and run the
 * attempt loop; each attempt sets a dial against a time-out. Failures and time-outs travel upwards
 * as an empty optional. The environment is held by reference across every suspension, so it must
 * outlive the awaited call.
 */
#include "core/probe/LatencyProbe.h"

#include <algorithm>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>
#include <limits>

#include "core/env/Environment.h"
#include "core/probe/Milliseconds.h"
#include "platform/async/Clock.h"
#include "platform/async/Within.h"

namespace wren::LatencyProbe {
namespace {

namespace asio = boost::asio;

// Must pass before the port is narrowed to 16 bits: 65979 would otherwise wrap round to 443 and
// time the wrong door.
bool usable(const std::string& host, std::int64_t port) {
  return !host.empty() && port >= 1 && port <= 65535;
}

// One attempt: ready within the time-out gives its time.
asio::awaitable<std::optional<std::int64_t>> connectOnce(Clock& clock, const Dial& dial,
                                                         const std::string& host, std::uint16_t port,
                                                         double timeout) {
  // The clock is read before the dial begins, so the name lookup counts towards the time as well
  // as the handshake.
  const auto start = clock.monoNow();
  bool ready = false;
  auto attempt = dial(host, port);
  try {
    ready = co_await within(clock, secondsToDuration(timeout), std::move(attempt));
  } catch (const TimeoutError&) {
    co_return std::nullopt;
  }
  if (!ready) co_return std::nullopt;
  co_return probe::elapsedMs(clock.monoNow() - start);
}

// The attempt loop: up to max(tries, 1) attempts, the first failure ends them, the lowest stands.
asio::awaitable<std::optional<std::int64_t>> best(Clock& clock, const Dial& dial, const std::string& host,
                                                  std::int64_t port, int tries, double timeout) {
  std::optional<std::int64_t> lowest;
  for (int i = 0; i < std::max(tries, 1); ++i) {
    auto ms = co_await connectOnce(clock, dial, host, static_cast<std::uint16_t>(port), timeout);
    // Times of 40 and 25 followed by a failure still give 25; a failure on the first attempt gives
    // nothing.
    if (!ms) break;
    lowest = lowest ? std::min(*lowest, *ms) : *ms;
  }
  co_return lowest;
}

}  // namespace

asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env,
                                                     std::vector<LatencySignal::Candidate> candidates,
                                                     int tries, double timeout) {
  // Operands named first: this compiler destroys a temporary std::function in a co_await twice.
  Dial dial = tcpDial(env);
  auto op = measure(env, std::move(candidates), tries, timeout, std::move(dial));
  co_return co_await std::move(op);
}

asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env,
                                                     std::vector<LatencySignal::Candidate> candidates,
                                                     int tries, double timeout, Dial dial) {
  Clock& clock = env.clock;
  // From here on a cancellation of the caller no longer reaches the awaited attempts, so only
  // results and time-outs move the loop on. Four candidates with three tries of 2 seconds can
  // therefore hold the caller for up to 24 seconds.
  co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
  for (const auto& c : candidates) {
    if (!usable(c.host, c.port)) continue;
    // The floor applies to the raw time, before addMs: a raw 2 with addMs 30 is passed over and
    // the next candidate is timed, while a raw 5 gives 35.
    auto ms = co_await best(clock, dial, c.host, c.port, tries, timeout);
    // One or two milliseconds is a local answer (a captive portal, a proxy), not the location.
    if (ms && *ms >= 3) co_return probe::addLatency(*ms, c.addMs);
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string host,
                                                     std::int64_t port, int tries, double timeout) {
  // The dial and the operation are named locals here for the same reason as in the candidate
  // overload.
  Dial dial = tcpDial(env);
  auto op = measure(env, std::move(host), port, tries, timeout, std::move(dial));
  co_return co_await std::move(op);
}

asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string host,
                                                     std::int64_t port, int tries, double timeout,
                                                     Dial dial) {
  Clock& clock = env.clock;
  co_await asio::this_coro::reset_cancellation_state(asio::disable_cancellation());
  if (!usable(host, port)) co_return std::nullopt;
  co_return co_await best(clock, dial, host, port, tries, timeout);
}

}  // namespace wren::LatencyProbe
