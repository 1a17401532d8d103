#pragma once
// The round trip through the running tunnel: one small DNS query over UDP to port 53 of the
// resolver the tunnel's profile names, timed until its reply arrives.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

struct Environment;

namespace TunnelPing {

/// The resolver's port.
inline constexpr std::uint16_t port = 53;

/// The first entry of a profile's DNS text (split at commas and spaces) when it holds only
/// hexadecimal digits, dots and colons (an address literal); nothing otherwise.
std::optional<std::string> resolver(std::string_view profileDNS);

/// A standard query (recursion desired) for the A record of `name`: labels of at most 63 bytes,
/// empty labels dropped, no compression.
Bytes query(std::uint16_t id, std::string_view name);

/// The datagram answers the query with `id`: 3 bytes or more, the id, and the response bit set.
/// Nothing else is read, so an error reply times the round trip as well.
bool isAnswer(ByteView datagram, std::uint16_t id);

/// The query name: the service's web domain (a deployment value).
std::string queryName();

/// Makes max(tries, 1) exchanges one after another, each with a fresh random id and bounded by
/// `timeout` seconds, and gives the lowest round trip in milliseconds (at least 1, rounded down),
/// or nothing when none answered. Only one datagram is awaited per exchange: anything but the
/// answer ends the exchange without a value.
///
/// Runs on the caller's executor, timing with `env.clock`'s monotonic time; ids come from
/// `env.random`, a resolver given as a name is looked up through `env.resolver`. A cancelled
/// caller does not end the call early: every exchange ends at the latest at its time-out and the
/// call goes on to its end.
boost::asio::awaitable<std::optional<std::int64_t>> measure(const Environment& env, std::string resolver,
                                                            int tries, double timeout,
                                                            std::string name = queryName());

}  // namespace TunnelPing
}  // namespace wren
