// The road seam: fake roads raced in virtual time (what the engine will do), each landed road's own
// failures mapped to the seam's one set of kinds, and the relay road over real peers on loopback.
#include "core/roads/BaseRoad.h"
#include "core/roads/EdgeRoad.h"
#include "core/roads/RelayRoad.h"
#include "platform/async/Race.h"
#include "platform/async/SystemClock.h"
#include "platform/async/VirtualClock.h"
#include "platform/async/Within.h"
#include "platform/deploy/ResolveTable.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/core/FakeRoad.h"

#include "support/core/TestEnvironment.h"
#include "support/RealTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace roadSeamTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using K = RoadFailure::Kind;

// The method, headers and body limit keep the defaults of RoadRequest; tests that need others
// change the returned request.
RoadRequest get(std::string path, Clock::Duration timeout = 30s) {
  RoadRequest r;
  r.path = std::move(path);
  r.limits.timeout = timeout;
  return r;
}

TEST(RoadSeam, RaceOfTwoFakeRoadsInVirtualTime) {
  asio::io_context io;
  VirtualClock clock(io);
  test::FakeRoad answers("answers", clock);
  test::FakeRoad hangs("hangs", clock);
  answers.then(test::FakeRoad::answer(200, "{\"ok\":true}", 2s));
  hangs.then(test::FakeRoad::hang());

  auto started = clock.monoNow();
  std::vector<asio::awaitable<RoadReply>> roads;
  // An Asio awaitable does not start until it is awaited, so neither road runs before race() takes
  // them. The hanging road goes first, so the other cannot win by its position.
  roads.push_back(hangs.send(get("/v1/x")));
  roads.push_back(answers.send(get("/v1/x")));
  // The clock runs the context and moves virtual time along, so the two seconds cost no real
  // waiting.
  RoadReply reply = clock.run(race(std::move(roads)));

  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(asString(reply.body), "{\"ok\":true}");
  // Exactly the winner's delay: the race does not wait for the loser's 30 s time-out.
  EXPECT_EQ(clock.monoNow() - started, 2s);
  EXPECT_EQ(hangs.cancelled(), 1);  // the loser was cancelled and ended, with the seam's spelling
  // A timer left here would mean that the cancelled road had not cleaned up its time-out.
  EXPECT_EQ(clock.pendingTimers(), 0u);
  ASSERT_EQ(hangs.requests().size(), 1u);
  EXPECT_EQ(hangs.requests()[0].path, "/v1/x");
}

TEST(RoadSeam, FakeRoadsEndAsRealOnesDo) {
  asio::io_context io;
  VirtualClock clock(io);
  test::FakeRoad road("fake", clock);
  // One step of the script is used up by each send, so the kindOf calls below must stay in this
  // order.
  road.then(test::FakeRoad::hang()).then(test::FakeRoad::fail(K::busy, 1s)).then(test::FakeRoad::answer(503, "", 12h));

  auto kindOf = [&](Clock::Duration timeout) -> std::optional<K> {
    try {
      clock.run(road.send(get("/", timeout)));
    } catch (const RoadFailure& f) {
      return f.kind();
    }
    // No value means that a reply came, whatever its status: the scripted 503 is an answer, not a
    // road failure.
    return std::nullopt;
  };
  auto t0 = clock.monoNow();
  EXPECT_EQ(kindOf(15s), K::timedOut);  // a hang ends at the request's time-out
  EXPECT_EQ(clock.monoNow() - t0, 15s);
  // The failure is due after 1 s, well inside the 15 s limit, so its own kind comes out and not
  // timedOut.
  EXPECT_EQ(kindOf(15s), K::busy);
  EXPECT_EQ(kindOf(Clock::Duration::max()), std::nullopt);  // twelve virtual hours, no limit
}

TEST(RoadSeam, EachRoadsFailuresMapToTheOneKindSet) {
  using T = ApiRelay::TransportError::Kind;
  using E = EdgeTunnel::Failure;
  using C = http::UrlError::Code;
  // One raw failure already passed through its road's mapping, with the kind and HTTP status
  // expected of it. The status stays 0 where no HTTP status belongs to the failure.
  struct Case {
    const char* what;
    RoadFailure failure;
    K kind;
    int status = 0;
  };
  // `cancelled` says whether the caller gave up. The raw error alone cannot tell: a relay's closed
  // becomes cancelled with the flag and stays closed without it, and a base cancelled without the
  // flag is a pin refusal, hence untrusted.
  auto relay = [](T t, bool cancelled = false) { return RelayRoad::failure(ApiRelay::TransportError(t, "x"), cancelled); };
  auto edge = [](E e, bool cancelled = false) { return EdgeRoad::failure(e, cancelled); };
  auto base = [](C c, bool cancelled = false) { return BaseRoad::failure(http::UrlError(c, "x"), cancelled); };
  const Case cases[] = {
      {"relay connect", relay(T::connect), K::connect},
      {"relay timed out", relay(T::timedOut), K::timedOut},
      {"relay untrusted", relay(T::untrusted), K::untrusted},
      {"relay closed", relay(T::closed), K::closed},
      {"relay closed by the caller", relay(T::closed, true), K::cancelled},
      {"relay malformed", relay(T::malformed), K::malformed},
      {"edge refused", edge(E::refused(403)), K::refused, 403},
      {"edge busy", edge(E(E::Kind::busy)), K::busy, 429},
      {"edge connect", edge(E::connect("Connection refused")), K::connect},
      {"edge not HTTP", edge(E(E::Kind::handshake)), K::malformed},
      {"edge timed out", edge(E(E::Kind::timedOut)), K::timedOut},
      {"edge untrusted", edge(E(E::Kind::untrusted)), K::untrusted},
      {"edge closed", edge(E(E::Kind::closed)), K::closed},
      {"edge closed by the caller", edge(E(E::Kind::closed), true), K::cancelled},
      {"base timed out", base(C::timedOut), K::timedOut},
      {"base no host", base(C::cannotFindHost), K::connect},
      {"base no connection", base(C::cannotConnectToHost), K::connect},
      {"base TLS failed", base(C::secureConnectionFailed), K::connect},
      {"base connection lost", base(C::networkConnectionLost), K::closed},
      {"base unknown root", base(C::serverCertificateHasUnknownRoot), K::untrusted},
      {"base pin refusal", base(C::cancelled), K::untrusted},
      {"base cancelled by the caller", base(C::cancelled, true), K::cancelled},
      {"base bad reply", base(C::badServerResponse), K::malformed},
      {"base bad URL", base(C::badURL), K::badRequest},
      {"base too large", base(C::dataLengthExceedsMaximum), K::tooLarge},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.kind(), c.kind) << c.what;
    // Busy carries 429 although it is built without a number, while refused keeps the one it was
    // given, 403.
    EXPECT_EQ(c.failure.status(), c.status) << c.what;
  }
  EXPECT_EQ(name(K::cancelled), "cancelled");
  EXPECT_EQ(name(K::timedOut), "timed_out");
}

// Pins the root of the P-256 test chain, so a server showing any leaf under that root passes the
// pins. The dereference relies on P-256 being a kind that can be pinned.
PinSet pinnedToTestRoot() {
  auto pin = PinSet::pinOf(tls::Certificate::fromPem(test::testChain(test::KeyKind::p256).rootPem).at(0));
  return PinSet{"wren.test", {*pin}, std::chrono::system_clock::now() + 24h};
}

// Runs one send on a fresh context: the reply or the seam's failure kind.
std::variant<RoadReply, K> sendOnce(Road& road, RoadRequest request, bool cancelAtOnce = false) {
  asio::io_context io;
  std::variant<RoadReply, K> out = K::connect;
  asio::cancellation_signal stop;
  // Nothing runs yet: the send starts, and the handler fills `out`, inside the run_for calls
  // below, so capturing locals by reference is fine.
  asio::co_spawn(io, road.send(std::move(request)),
                 asio::bind_cancellation_slot(stop.slot(), [&](std::exception_ptr e, RoadReply r) {
                   if (!e) {
                     out = std::move(r);
                     return;
                   }
                   // The kind can be read only from the typed exception, so it is thrown again.
                   // Only a RoadFailure is turned into a result.
                   try {
                     std::rethrow_exception(e);
                   } catch (const RoadFailure& f) {
                     out = f.kind();
                   }
                 }));
  if (cancelAtOnce) {
    // Lets the send get under way first, so the cancellation meets a pending step. The signal is
    // then emitted between two runs on the same thread, so it cannot collide with a running
    // handler.
    io.run_for(50ms);
    stop.emit(asio::cancellation_type::terminal);
  }
  // A ceiling and not a wait: run_for returns as soon as no work is left.
  io.run_for(10s);
  return out;
}

TEST(RelayRoad, NameThatNeverResolvesEndsAtTheTimeOut) {
  test::SilentNameServer silent;
  SystemClock clock;
  ResolveTable none;
  // The resolver's own retries far past the bound: only the road's time-out ends the wait in it.
  test::TestEnvironment t(clock, {.servers = {silent.server()}, .overrides = &none, .tryTimeout = 30s});
  // The exchange ends in the name lookup and never reaches TLS, so no trust store is given.
  RelayRoad road(t.env, {{"relay.never-answers.test", 2095}, pinnedToTestRoot(), {}});
  auto start = std::chrono::steady_clock::now();
  auto r = sendOnce(road, get("/v1/x", 300ms));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<K>(r));
  EXPECT_EQ(std::get<K>(r), K::timedOut);
  // Together with the upper bound this shows that the road's own 300 ms ended the wait, not an
  // early lookup error.
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 300ms + test::loadSlack);  // the resolver alone would wait for its own retries, a minute

  // Cancelled by its caller while the lookup hangs: the seam's one spelling.
  auto cancelled = sendOnce(road, get("/v1/x", 5s), true);
  ASSERT_TRUE(std::holds_alternative<K>(cancelled));
  // The stop comes after 50 ms, far from the 5 s time-out, so timedOut here would mean that the
  // cancellation was missed.
  EXPECT_EQ(std::get<K>(cancelled), K::cancelled);
}

TEST(RelayRoad, ThroughTheSeamAsTheDirectCall) {
  const auto& chain = test::testChain(test::KeyKind::p256);
  test::NginxHost host(chain);
  host.put("plain/x.json", "[1,2,3]");
  // The road dials the relay's address, while the TLS peer behind it is nginx with the test chain;
  // trust and pins are therefore those of that chain.
  test::SocatRelay relay(host.address(), host.port());
  SystemClock clock;
  test::TestEnvironment t(clock);
  auto trust = tls::TrustStore::make({chain.rootPem});
  RelayRoad road(t.env, {{relay.address(), relay.port()}, pinnedToTestRoot(), trust});

  auto ok = sendOnce(road, get("/plain/x.json", 5s));
  // The streamed message is evaluated only when the assertion fails, which is when `ok` holds a
  // kind and std::get<K> is valid.
  ASSERT_TRUE(std::holds_alternative<RoadReply>(ok)) << name(std::get<K>(ok));
  EXPECT_EQ(std::get<RoadReply>(ok).status, 200);
  EXPECT_EQ(asString(std::get<RoadReply>(ok).body), "[1,2,3]");

  auto small = get("/plain/x.json", 5s);
  // The body has 7 bytes, so a limit of 3 must end the exchange with tooLarge instead of a cut-off
  // reply.
  small.limits.maxBody = 3;
  auto large = sendOnce(road, small);
  ASSERT_TRUE(std::holds_alternative<K>(large));
  EXPECT_EQ(std::get<K>(large), K::tooLarge);

  auto bad = get("/plain/x.json", 5s);
  // The explicit length of 4 keeps the NUL in the value; built from the literal alone, the string
  // would stop at "nul" and be a valid header.
  bad.headers["X-A"] = std::string("nul\0", 4);
  auto refused = sendOnce(road, bad);
  ASSERT_TRUE(std::holds_alternative<K>(refused));
  EXPECT_EQ(std::get<K>(refused), K::badRequest);

  // Nothing listens on this port, so the failure comes from the TCP connection, before trust or
  // pins play a part.
  RelayRoad closed(t.env, {{"127.0.0.1", test::closedPort()}, pinnedToTestRoot(), trust});
  auto nothing = sendOnce(closed, get("/", 2s));
  ASSERT_TRUE(std::holds_alternative<K>(nothing));
  EXPECT_EQ(std::get<K>(nothing), K::connect);
}

}  // namespace
}  // namespace roadSeamTest
}  // namespace wren
