// Sending wake packets: the UDP exchanges, one per host of a plan, all at once. The only file of the
// wake that instantiates Asio's socket operations.
#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/env/Environment.h"
#include "core/tunnel/TunnelPlan.h"
#include "core/wake/WrenWake.h"
#include "platform/async/Clock.h"
#include "platform/net/CloseOnExec.h"
#include "platform/async/Within.h"
#include "platform/crypto/X25519PrivateKey.h"
#include "platform/net/Resolver.h"

namespace wren::WrenWake {
namespace {

namespace asio = boost::asio;
using udp = asio::ip::udp;
// Gives a socket error as a value in the result instead of throwing it.
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

struct Target {
  std::string host;
  std::int64_t port;
};

// Keeps the plan's order. Hops a:1, a:2, loc:x and b:3 give the targets a:1 and b:3.
std::vector<Target> targets(const TunnelPlan& plan) {
  std::vector<Target> out;
  for (const auto& hop : plan.hops) {
    if (hop.host.empty() || hop.host.starts_with("loc:")) continue;
    // A host is compared by name alone, so a second port on the same host adds no target.
    if (std::any_of(out.begin(), out.end(), [&](const Target& t) { return t.host == hop.host; })) continue;
    out.push_back(Target{hop.host, hop.port});
    if (out.size() == maxTargets) break;
  }
  return out;
}

// Sends the packet and reads datagrams until one matches; nothing on any failure.
asio::awaitable<std::optional<int>> sendAndListen(const net::Resolver& resolver, std::string host,
                                                  std::uint16_t port, Bytes packet,
                                                  std::function<std::optional<int>(ByteView)> match) {
  std::vector<asio::ip::address> addresses;
  try {
    addresses = co_await resolver.lookup(host, port);
  } catch (const net::LookupError&) {
    co_return std::nullopt;
  }
  // Only the first address found is tried.
  if (addresses.empty()) co_return std::nullopt;
  auto ex = co_await asio::this_coro::executor;
  udp::socket socket(ex);
  boost::system::error_code ec;
  const udp::endpoint peer(addresses.front(), port);
  // Opened for the peer's own protocol, so the socket's family matches an IPv4 or IPv6 address.
  ec = net::openCloseOnExec(socket, peer.protocol());
  // Connected, so that only the server's datagrams reach us and a refusal shows as an error.
  if (!ec) socket.connect(peer, ec);
  if (ec) co_return std::nullopt;
  co_await socket.async_send(asio::buffer(packet), tuple);
  std::array<std::uint8_t, 2048> buffer{};
  for (;;) {
    // This loop has no time limit of its own: the one in `exchange` ends it when nothing matches.
    auto [rec2, n] = co_await socket.async_receive(asio::buffer(buffer), tuple);
    if (rec2) co_return std::nullopt;
    // `match` sees a view of the shared buffer, which the next datagram overwrites, so it must not
    // keep the view.
    if (auto status = match(ByteView(buffer.data(), n))) co_return status;
  }
}

}  // namespace

asio::awaitable<std::optional<int>> exchange(const Environment& env, std::string host, std::int64_t port,
                                             Bytes packet, std::function<std::optional<int>(ByteView)> match,
                                             std::chrono::milliseconds wait) {
  const auto p = std::clamp<std::int64_t>(port, 0, 65535);
  if (p == 0) co_return std::nullopt;
  // Creating the coroutine does not start it. It first runs inside `within`, so the name lookup
  // counts against `wait` too. The host, packet and `match` are moved in and belong to its frame.
  auto op = sendAndListen(env.resolver, std::move(host), static_cast<std::uint16_t>(p), std::move(packet),
                          std::move(match));
  try {
    auto status = co_await within(env.clock, wait, std::move(op));
    co_return status;
  } catch (const TimeoutError&) {
    co_return std::nullopt;
  }
}

// Ticket, proof key and labels are held by reference and must outlive the exchange; `wakeAll`
// stays suspended until all its exchanges have ended.
asio::awaitable<std::optional<int>> wakeOne(const Environment& env, const Ticket& ticket, std::string wakePub,
                                            Bytes chipDER, std::string host, std::int64_t port,
                                            const ProofKey& proofKey, const Labels& labels, Options options) {
  Random& random = env.random;
  // One clock reading serves the signed time, the time in the packet and the day of the marker, so
  // they agree even when midnight passes meanwhile.
  const Time now = env.clock.wallNow();
  const std::int64_t unix = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  Sealed sealed;
  // A failure to sign, make a key or seal ends this target alone with no status; the other hosts
  // go on.
  try {
    const Bytes nonce = newNonce(random);
    const Bytes sig = proofKey.signRaw(chipMessage(ticket, unix, nonce, labels));
    // A new key pair for each packet gives each its own sealing key. This matters because the
    // packet nonce is constant: a repeated key would repeat the pair of key and nonce.
    const auto ephemeral = X25519PrivateKey::generate();
    sealed = seal(wakePub, ticket, chipDER, unix, nonce, sig, now, ephemeral, random, labels);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  // Named, not built inside the co_await: a temporary std::function there is destroyed twice by
  // this compiler's coroutine lowering.
  std::function<std::optional<int>(ByteView)> match = [sent = sealed.packet,
                                                       key = sealed.key](ByteView reply) {
    // The cheap header comparison comes first. A datagram that fails it, or does not open, yields
    // nothing, and listening continues.
    return isReply(sent, reply) ? openReply(key, reply) : std::nullopt;
  };
  // The packet can be moved away here because `match` already holds its own copy for comparing
  // replies.
  auto status =
      co_await exchange(env, std::move(host), port, std::move(sealed.packet), std::move(match), options.wait);
  co_return status;
}

asio::awaitable<bool> wakeAll(const Environment& env, const TunnelPlan& plan, const ProofKey& proofKey,
                              const Labels& labels, Options options) {
  // The ticket is checked before the proof key is used, so an expired one costs no key access.
  const Time now = env.clock.wallNow();
  const auto& terms = plan.profile.connectKeys;
  if (!terms || !terms->ticket || !terms->wakePub) co_return false;
  auto ticket = parseTicket(*terms->ticket);
  if (!ticket || !ticket->usable(now)) co_return false;
  Bytes chipDER;
  try {
    // Fetched once for all targets; the signatures are made per target in `wakeOne`.
    chipDER = proofKey.publicKeyDER();
  } catch (const std::exception&) {
    co_return false;
  }
  const auto list = targets(plan);
  if (list.empty()) co_return false;

  auto ex = co_await asio::this_coro::executor;
  using Op =
      decltype(asio::co_spawn(ex, std::declval<asio::awaitable<std::optional<int>>>(), asio::deferred));
  std::vector<Op> ops;
  for (const auto& t : list) {
    // A deferred spawn starts nothing yet: the group below launches them all, so the waits
    // overlap. Eight silent hosts take about 300 ms of waiting, not 2400.
    ops.push_back(asio::co_spawn(
        ex, wakeOne(env, *ticket, *terms->wakePub, chipDER, t.host, t.port, proofKey, labels, options),
        asio::deferred));
  }
  // Every exchange runs to its end: one server awake does not cut the others' waits short.
  auto [order, errors, statuses] = co_await asio::experimental::make_parallel_group(std::move(ops))
                                       .async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // Results stand in the order of `ops`. A set error is an exception that left `wakeOne`, and
    // its status is skipped. An empty status is not equal to `awake`, so nothing, 3 and 0 from
    // three hosts give true because of the last.
    if (!errors[i] && statuses[i] == awake) co_return true;
  }
  co_return false;
}

}  // namespace wren::WrenWake
