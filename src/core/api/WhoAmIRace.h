#pragma once
// The who-am-I race: one attempt per candidate URL, candidate i started i × the stagger after the
// race began, the first answer taken and every other attempt cancelled. Kept apart from the client
// so the timing is proven in virtual time with scripted fetches.

#include "core/records/WhoAmI.h"
#include "platform/async/Clock.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wren::WhoAmIRace {

/// Between the starts of two neighbouring candidates.
inline constexpr std::chrono::milliseconds stagger{120};
/// The longest one race request may take.
inline constexpr std::chrono::seconds attemptTimeout{6};

/// One attempt at one URL: the answer, or nothing when the reply does not count. May throw; a throw
/// counts as no answer.
using Fetch = std::function<boost::asio::awaitable<std::optional<WhoAmI>>(std::string url)>;

/// Races `fetch` over `urls` on the caller's executor. Returns the first answer, or nothing when no
/// attempt gave one (or there were no URLs). Returns only after every attempt has ended, so nothing
/// it started outlives it; an attempt not yet started when an answer came is never started.
/// Cancelling the caller cancels every attempt and ends with nothing.
boost::asio::awaitable<std::optional<WhoAmI>> run(Clock& clock, std::vector<std::string> urls, Fetch fetch,
                                                 Clock::Duration step = stagger);

}  // namespace wren::WhoAmIRace
