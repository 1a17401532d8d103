#pragma once
// Tells the provider that its road is dead: over the last half minute plenty was sent and almost
// nothing came back. Quiet for 45 seconds after it starts and after each verdict. A plain value fed
// by its owner with one clock's seconds.

#include <cstdint>
#include <vector>

namespace wren {

class DeadRoadWatch {
 public:
  static constexpr double window = 30;
  static constexpr std::int64_t minSent = 30'720;
  static constexpr std::int64_t maxBack = 1'024;
  static constexpr double quiet = 45;

  explicit DeadRoadWatch(double now) { reset(now); }

  /// Records the running totals; true when at least `minSent` bytes left and fewer than `maxBack`
  /// arrived since the oldest sample kept (one at least `window` - 2 seconds old), outside the quiet
  /// time. Counters that go down restart the history.
  bool feed(std::int64_t rx, std::int64_t tx, double now);
  /// Forgets the history and starts a new quiet time.
  void reset(double now);

 private:
  struct Point {
    double at;
    std::int64_t rx, tx;
  };
  std::vector<Point> samples_;
  double quietUntil_ = 0;
};

}  // namespace wren
