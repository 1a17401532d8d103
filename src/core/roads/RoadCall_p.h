#pragma once
// What every road adapter does at its boundary, kept in one place.

#include "core/roads/Road.h"

#include <chrono>
#include <exception>
#include <functional>

namespace wren::roadcall {

/// The request's time-out as the seconds the transports take.
inline std::chrono::duration<double> seconds(Clock::Duration d) { return std::chrono::duration<double>(d); }

/// Throws `tooLarge` when the body exceeds the request's limit, else returns the reply.
RoadReply checked(RoadReply reply, const RoadLimits& limits);

/// Rethrows `error` as a `RoadFailure`: `known` maps the road's own errors (it rethrows and
/// catches them itself, returning the failure); any other error is `cancelled` when the caller
/// asked to stop, else `connect`.
[[noreturn]] void rethrow(std::exception_ptr error, bool cancelled,
                          const std::function<std::optional<RoadFailure>(std::exception_ptr, bool)>& known);

}  // namespace wren::roadcall
