#pragma once
// The seam every way to the API implements: the base road over the URL session, the relay, the edge,
// and the fakes of the tests. One request, one reply, one failure type; the engine races roads
// through this interface and never learns how one of them carries the bytes.

#include "core/roads/RoadFailure.h"
#include "platform/async/Clock.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace wren {

/// Header names and values. A reply's names are lower-cased, repeats joined with ", ".
using RoadHeaders = std::map<std::string, std::string>;

struct RoadLimits {
  /// The whole exchange, from the first byte sent to the last received. `Duration::max()` means
  /// none; zero or less fails as timed out at once.
  Clock::Duration timeout = std::chrono::seconds(30);
  /// The largest decoded body a reply may carry.
  std::size_t maxBody = 8u << 20;
};

struct RoadRequest {
  std::string method = "GET";
  /// Absolute path with query, e.g. "/v1/session?x=1".
  std::string path = "/";
  RoadHeaders headers;
  std::optional<Bytes> body;
  RoadLimits limits;
};

struct RoadReply {
  Bytes body;  ///< after transfer and content decoding
  int status = 0;
  RoadHeaders headers;
  std::string url;  ///< the API URL the reply answers, for the caller's records
};

class Road {
 public:
  virtual ~Road() = default;

  /// Short, stable name for reports ("base", "relay", "edge", ...).
  virtual std::string name() const = 0;

  /// One exchange. Any HTTP status is a reply; everything else throws `RoadFailure` (and only
  /// that). Runs on the awaiting coroutine's executor; ends by `request.limits.timeout`;
  /// cancelling the awaiter ends it promptly with `RoadFailure::Kind::cancelled`.
  virtual boost::asio::awaitable<RoadReply> send(RoadRequest request) = 0;
};

}  // namespace wren
