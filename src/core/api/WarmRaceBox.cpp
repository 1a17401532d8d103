/*
 * Collects probe outcomes under a lock and resumes the waiting race once, with the first
 * successful road's key or nothing.
 */
#include "core/api/WarmRaceBox.h"

namespace wren {

void WarmRaceBox::finish(Outcome outcome) {
  std::optional<std::string> winner;
  bool over = false;
  {
    std::lock_guard guard(lock_);
    // Must precede the move below, which empties `outcome`. A later success never replaces the
    // winner, even when the race waits for all.
    if (!outcome.error && !winner_) winner_ = outcome.road.key();
    results_.push_back(std::move(outcome));
    over = (firstAnswer_ && winner_) || results_.size() >= total_;
    winner = winner_;
  }
  // Resumed outside the lock; the box takes only the first resume.
  if (over) cont_.resume(std::move(winner));
}

void WarmRaceBox::deadline() {
  std::optional<std::string> winner;
  {
    std::lock_guard guard(lock_);
    winner = winner_;
  }
  cont_.resume(std::move(winner));
}

std::vector<WarmRaceBox::Outcome> WarmRaceBox::results() const {
  std::lock_guard guard(lock_);
  return results_;
}

}  // namespace wren
