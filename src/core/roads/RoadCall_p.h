#pragma once
// What every road adapter does at its boundary, kept in one place.

#include "core/roads/Road.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace wren::roadcall {

/// The request's time-out as the seconds the transports take.
inline std::chrono::duration<double> seconds(Clock::Duration d) { return std::chrono::duration<double>(d); }

/// Throws `tooLarge` when the body exceeds the request's limit, else returns the reply.
RoadReply checked(RoadReply reply, const RoadLimits& limits);

/// Maps a road's own errors: rethrows `error` and returns the failure it stands for, or nothing
/// for an error it does not know. `cancelled` says the caller had asked to stop.
using Known = std::function<std::optional<RoadFailure>(std::exception_ptr error, bool cancelled)>;

/// Awaits `exchange` and applies the seam's rules at the road's boundary: the body limit, and
/// every error as a `RoadFailure` (by `known`; any other is `cancelled` when the caller asked to
/// stop, else `connect`).
boost::asio::awaitable<RoadReply> run(boost::asio::awaitable<RoadReply> exchange, RoadLimits limits, Known known);

}  // namespace wren::roadcall
