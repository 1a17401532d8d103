#pragma once
// Counts good connections (ones that stayed up for `held`) and holds the rule for when a review may be
// asked for. Nothing asks yet; the count is kept.

#include <chrono>
#include <optional>
#include <string_view>

namespace wren {

class SettingsStore;

class ReviewAsk {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr std::chrono::seconds held{20};
  static constexpr std::chrono::seconds cooldown{10'368'000};  // 120 days
  static constexpr std::string_view goodConnectionsKey = "review_good_connections";
  static constexpr std::string_view askedAtKey = "review_asked_at";

  /// Adds one to the stored count of good connections (absent counts as 0; the count stops at the
  /// largest integer rather than wrapping). `now` is not stored. Any thread.
  static void onGoodConnection(SettingsStore& store, Clock::time_point now = Clock::now());
  /// The stored count: an integer as it is, a number truncated, a Boolean as 0 or 1, else 0.
  static std::int64_t goodConnections(const SettingsStore& store);
  /// At least two good connections, and either no earlier request or one at least `cooldown` ago. Pure.
  static bool shouldAsk(std::int64_t goodConnections, std::optional<Clock::time_point> lastAsked,
                        Clock::time_point now);
};

}  // namespace wren
