#pragma once
// Time helpers shared by the API client's sources.

#include <chrono>

#include "platform/async/Clock.h"

namespace wren::apitime {

/// Seconds since 1970, with fractions, as the client's stored notes and replies count them.
inline double unixSeconds(Clock::WallTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

}  // namespace wren::apitime
