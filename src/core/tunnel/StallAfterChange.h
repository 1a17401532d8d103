#pragma once
// Tells the provider that its tunnel stalled after a network change: within a minute of the change,
// nothing received for at least 3 seconds while at least 500 bytes were sent. A plain value fed by
// its owner with one clock's seconds.

#include <cstdint>

namespace wren {

class StallAfterChange {
 public:
  static constexpr double window = 60;
  static constexpr double stall = 3;
  /// Published for the provider; nothing here reads it.
  static constexpr double checkBudget = 1.5;
  static constexpr std::int64_t minSent = 500;

  /// Inside the minute after the last network change.
  bool watching(double now) const { return now <= watchUntil_; }
  /// Starts watching for a minute from now.
  void networkChanged(double now);
  /// Stops watching.
  void end();
  /// The first feed inside the window sets a mark; a later feed with nothing received since, 500
  /// bytes more sent and 3 seconds later reports a stall and moves the mark's send count and time.
  bool feed(std::int64_t rx, std::int64_t tx, double now);

 private:
  double watchUntil_ = 0;
  std::int64_t lastRx_ = -1;
  std::int64_t lastTx_ = 0;
  double replyAt_ = 0;
};

}  // namespace wren
