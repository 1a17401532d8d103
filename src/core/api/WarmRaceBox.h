#pragma once
// The meeting point of one warm race and its probe tasks. Each probe hands its outcome in with
// `finish`; the race's deadline calls `deadline`; whichever says the race is over first resumes the
// waiting race with the winner's key, exactly once. Outcomes that arrive later are kept and ignored.

#include "core/api/ApiRoad.h"
#include "platform/async/ResumeOnce.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wren {

/// Threads: every member may be called from any thread.
class WarmRaceBox {
 public:
  struct Outcome {
    ApiRoad road;
    /// Null when the road answered.
    std::exception_ptr error;
    /// From the start of that road's probe to its end.
    double seconds = 0;
  };

  /// `total`: roads racing. `firstAnswer`: the race ends at the first road that answers.
  WarmRaceBox(std::size_t total, bool firstAnswer) : total_(total), firstAnswer_(firstAnswer) {}

  /// Takes one outcome; the first without error names the winner. Ends the race at the first answer
  /// (with `firstAnswer`) or when every road has an outcome.
  void finish(Outcome outcome);
  /// Ends the race with the winner known so far.
  void deadline();
  /// The race's wait: the winner's key, or nothing when no road answered. Awaited once.
  /// Cancellation ends the wait alone with `operation_aborted`.
  boost::asio::awaitable<std::optional<std::string>> wait() const { return cont_.wait(); }
  /// The outcomes so far, in the order they arrived.
  std::vector<Outcome> results() const;

 private:
  mutable std::mutex lock_;
  const std::size_t total_;
  const bool firstAnswer_;
  ResumeOnce<std::optional<std::string>> cont_;
  std::vector<Outcome> results_;
  std::optional<std::string> winner_;
};

}  // namespace wren
