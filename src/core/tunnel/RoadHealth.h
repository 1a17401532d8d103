#pragma once
// Connection-health vocabulary shared with the provider: speed and round-trip buckets (also the
// words of the road report's health records), and the per-minute speed watch that tells the
// provider when a road has been slow for long enough to move. Plain values fed by their owner with
// its own clock's seconds; no clock, timer or storage of their own.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace wren {
namespace RoadHealth {

inline constexpr std::string_view slow = "slow";
inline constexpr std::string_view mid = "mid";
inline constexpr std::string_view fast = "fast";
inline constexpr std::int64_t slowBytesPerSec = 625'000;
inline constexpr std::int64_t fastBytesPerSec = 3'750'000;
/// A minute that moved less than this says nothing about speed.
inline constexpr std::int64_t demandBytes = 5'242'880;
/// Slow minutes in a row before a move is advised.
inline constexpr int slowStreak = 3;
/// Seconds between two moves.
inline constexpr double moveQuiet = 600;

/// "slow", "mid" and "fast".
const std::set<std::string, std::less<>>& speeds();
/// "", "lt100", "lt300" and "gt300"; the empty text is an unknown round trip.
const std::set<std::string, std::less<>>& rtts();

/// Below 625,000 bytes/s "slow", below 3,750,000 "mid", else "fast".
std::string_view speedBucket(std::int64_t peakBytesPerSec);
/// Nothing, negative, infinite or NaN: ""; below 0.1 s "lt100"; below 0.3 s "lt300"; else "gt300".
std::string_view rttBucket(std::optional<double> seconds);

/// One closed minute of traffic.
struct Sample {
  std::string speed;
  std::int64_t peakBytesPerSec = 0;
  std::int64_t bytes = 0;
  friend bool operator==(const Sample&, const Sample&) = default;
};

/// Closes a minute at the first feed 60 seconds or more after it began; minutes that carried at
/// least `demandBytes` yield a sample and count towards the slow streak.
class Watch {
 public:
  explicit Watch(double now) : minuteStart_(now) {}

  /// Adds positive deltas and the peak rate; returns the closed minute's sample when this feed
  /// closes a minute that carried enough bytes.
  std::optional<Sample> feed(std::int64_t rateBytesPerSec, std::int64_t deltaBytes, double now);
  /// Three slow minutes in a row and no move in the last `moveQuiet` seconds.
  bool shouldMove(double now) const;
  /// Notes a move now and resets the streak.
  void moved(double now);

  int slowStreakCount() const { return slowStreak_; }
  std::optional<double> lastMove() const { return lastMove_; }

 private:
  double minuteStart_;
  std::int64_t minuteBytes_ = 0;
  std::int64_t peak_ = 0;
  int slowStreak_ = 0;
  std::optional<double> lastMove_;
};

}  // namespace RoadHealth

/// A road is dead when the server answered and no cut was named.
inline bool roadIsDead(bool cutNamed, bool serverAnswered) {
  return serverAnswered && !cutNamed;
}

}  // namespace wren
