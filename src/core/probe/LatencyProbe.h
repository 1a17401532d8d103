#pragma once
// Times how long a TCP connection to a location's hosts takes to open, from this machine: name
// lookup and handshake, no byte sent. Used for every online location while no tunnel is up (the
// provider times them otherwise, see LatencySignal's probe message).

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/probe/LatencySignal.h"

namespace wren {

struct Environment;

namespace LatencyProbe {

/// The usual door port; the operations take their ports from their arguments.
inline constexpr std::uint16_t port = 443;

/// One connect attempt: true once the connection is ready, false when it failed. Never throws but
/// for cancellation, which the probe uses to end an attempt at its time-out.
using Dial = std::function<boost::asio::awaitable<bool>(const std::string& host, std::uint16_t port)>;

/// A plain TCP connect, closed once ready. The host may be a name (looked up through `env`'s
/// resolver, within the attempt's time) or an address literal.
Dial tcpDial(const Environment& env);

/// Times the candidates in order, skipping those with an empty host or a port outside 1..65535.
/// Each gets up to max(tries, 1) attempts one after another, each bounded by `timeout` seconds;
/// its first failed attempt ends its attempts, and the lowest time stands. The first candidate
/// whose lowest time is 3 ms or more gives the answer: that time plus its `addMs` (saturating, at
/// least 1). Nothing when no candidate qualifies.
///
/// Runs on the caller's executor; times come from `env.clock`'s monotonic time, at least 1 ms each,
/// rounded down. A cancelled caller does not end the call early: every attempt ends at the latest
/// at its time-out and the call goes on to its end.
boost::asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env,
                                                            std::vector<LatencySignal::Candidate> candidates,
                                                            int tries, double timeout);
/// The same with another way to connect (tests time scripted connects in virtual time).
boost::asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env,
                                                            std::vector<LatencySignal::Candidate> candidates,
                                                            int tries, double timeout, Dial dial);

/// The lowest time of one host (no floor, nothing added); nothing when the host is empty, the port
/// is outside 1..65535 or the first attempt failed.
boost::asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string host,
                                                            std::int64_t port, int tries, double timeout);
boost::asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string host,
                                                            std::int64_t port, int tries, double timeout,
                                                            Dial dial);

}  // namespace LatencyProbe
}  // namespace wren
