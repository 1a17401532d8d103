#include "core/api/WhoAmIRace.h"

#include "platform/async/Race.h"

#include <stdexcept>

namespace wren::WhoAmIRace {

namespace {

struct NoAnswer : std::runtime_error {
  NoAnswer() : std::runtime_error("no answer from this candidate") {}
};

boost::asio::awaitable<WhoAmI> attempt(Clock& clock, Clock::Duration delay, std::string url, Fetch fetch) {
  // A cancelled wait throws, so a candidate whose turn never came sends nothing.
  if (delay > Clock::Duration::zero()) co_await clock.sleep(delay);
  auto fetching = fetch(std::move(url));
  std::optional<WhoAmI> answer = co_await std::move(fetching);
  if (!answer) throw NoAnswer();
  co_return std::move(*answer);
}

}  // namespace

boost::asio::awaitable<std::optional<WhoAmI>> run(Clock& clock, std::vector<std::string> urls, Fetch fetch,
                                                 Clock::Duration step) {
  if (urls.empty()) co_return std::nullopt;
  std::vector<boost::asio::awaitable<WhoAmI>> attempts;
  attempts.reserve(urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    attempts.push_back(attempt(clock, step * static_cast<int>(i), std::move(urls[i]), fetch));
  }
  std::optional<WhoAmI> winner;
  try {
    auto racing = race(std::move(attempts));
    winner = co_await std::move(racing);
  } catch (const std::exception&) {
    // Every candidate failed in its own way; the caller falls back.
  }
  co_return winner;
}

}  // namespace wren::WhoAmIRace
